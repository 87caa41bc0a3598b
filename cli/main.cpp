// ostrevan-cli: the editor's engine for scripts and batch work.
#include "base/errors.h"
#include "config_command.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

void printUsage()
{
    std::puts("Usage: ostrevan-cli <command> [arguments]\n"
              "\n"
              "Commands:\n"
              "  error <code>   print the message of an error code\n"
              "  config dump [KEY]  list the stored settings (below KEY)\n"
              "  --help         show this text\n"
              "  --version      show the version");
}

int printError(std::string_view text)
{
    int code = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (failure != std::errc() || end != text.data() + text.size()) {
        std::fprintf(stderr, "ostrevan-cli: not an error code: %.*s\n", static_cast<int>(text.size()), text.data());
        return 2;
    }
    std::puts(Oerr::message(code));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        printUsage();
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("ostrevan-cli 0.1");
        return 0;
    }
    if (std::strcmp(argv[1], "error") == 0 && argc == 3)
        return printError(argv[2]);
    if (std::strcmp(argv[1], "config") == 0)
        return runConfigCommand(argc - 2, argv + 2);
    std::fprintf(stderr, "ostrevan-cli: unknown command: %s\n", argv[1]);
    printUsage();
    return 2;
}
