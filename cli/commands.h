#pragma once

class PluginManagers;

// The program's commands; each takes the arguments after its name and
// answers the exit status. Those that open files or run effects take the
// run's plug-in managers.
int infoCommand(PluginManagers& plugins, int argc, char** argv);
int processCommand(PluginManagers& plugins, int argc, char** argv);
int formatsCommand(PluginManagers& plugins, int argc, char** argv);
int configCommand(int argc, char** argv);
int effectsCommand(PluginManagers& plugins, int argc, char** argv);
int playCommand(int argc, char** argv);
int mergeCommand(PluginManagers& plugins, int argc, char** argv);
int cuesCommand(PluginManagers& plugins, int argc, char** argv);
int splitCommand(PluginManagers& plugins, int argc, char** argv);
int batchCommand(PluginManagers& plugins, int argc, char** argv);
int recordCommand(int argc, char** argv);
int mixerCommand(int argc, char** argv);
int devicesCommand(int argc, char** argv);
int cdCommand(PluginManagers& plugins, int argc, char** argv);
