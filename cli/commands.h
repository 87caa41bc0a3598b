#pragma once

#include <vector>

class EngineContext;

// The program's commands; each takes the run's engine context and the
// arguments after its name, and answers the exit status.
int infoCommand(EngineContext& engine, int argc, char** argv);
int processCommand(EngineContext& engine, int argc, char** argv);
int formatsCommand(EngineContext& engine, int argc, char** argv);
int configCommand(EngineContext& engine, int argc, char** argv);
int effectsCommand(EngineContext& engine, int argc, char** argv);
int playCommand(EngineContext& engine, int argc, char** argv);
int mergeCommand(EngineContext& engine, int argc, char** argv);
int cuesCommand(EngineContext& engine, int argc, char** argv);
int splitCommand(EngineContext& engine, int argc, char** argv);
int batchCommand(EngineContext& engine, int argc, char** argv);
int recordCommand(EngineContext& engine, int argc, char** argv);
int mixerCommand(EngineContext& engine, int argc, char** argv);
int devicesCommand(EngineContext& engine, int argc, char** argv);
int loudnessCommand(EngineContext& engine, int argc, char** argv);
int cdCommand(EngineContext& engine, int argc, char** argv);

// A command's name and usage text, as the program lists them.
struct CommandUsage {
    const char* name;
    const char* usage;
};
// The hidden --complete: the words shell completion offers, one a line.
int completionCommand(EngineContext& engine, const std::vector<CommandUsage>& commands, int argc, char** argv);
