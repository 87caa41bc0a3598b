#pragma once

// ostrevan-cli config ...: arguments after "config".
int runConfigCommand(int argc, char** argv);
