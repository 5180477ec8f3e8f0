// datakit: writes the engine's data formats. `datakit demo DIR` writes the demo install folder.
#include <cstdio>
#include <cstring>
#include "datakit/demo.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "demo") == 0) return datakit::WriteDemo(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: datakit demo DIR\n");
    return 2;
}
