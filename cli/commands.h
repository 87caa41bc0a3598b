#pragma once

// The program's commands; each takes the arguments after its name and
// answers the exit status.
int infoCommand(int argc, char** argv);
int processCommand(int argc, char** argv);
int formatsCommand(int argc, char** argv);
int configCommand(int argc, char** argv);
int effectsCommand(int argc, char** argv);
int playCommand(int argc, char** argv);
int mergeCommand(int argc, char** argv);
int cuesCommand(int argc, char** argv);
int splitCommand(int argc, char** argv);
int batchCommand(int argc, char** argv);
int recordCommand(int argc, char** argv);
int mixerCommand(int argc, char** argv);
int devicesCommand(int argc, char** argv);
int cdCommand(int argc, char** argv);
