// Process entry: hands the command line to WinMain as one string.
#include "shell/main.h"
#include <string>

int main(int argc, char** argv)
{
    std::string cmd;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmd += ' ';
        cmd += argv[i];
    }
    return WinMain(nullptr, nullptr, cmd.c_str(), 1);
}
