// datakit: writes the engine's data formats. `datakit demo DIR` writes the demo install folder.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: datakit demo DIR\n");
        return 2;
    }
    std::fprintf(stderr, "datakit: unknown command %s\n", argv[1]);
    return 2;
}
