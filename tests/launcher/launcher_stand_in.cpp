// A launcher built from the launcher's core with payloads read from files, so
// tests can start real launcher processes side by side.
// usage: launcher_stand_in DATA_HOME FOLDER PROGRAM LIBRARY INSTALLER [ARGS...]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "launcher/launcher_core.h"

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    std::string bytes[3];
    launcher::Options o;
    o.dataHome = argv[1];
    o.folderName = argv[2];
    launcher::Payload* slots[] = {&o.payloads.program, &o.payloads.library, &o.payloads.installer};
    const char* names[] = {"MEVO_OV_Runtime", "libVYT_Import151.so", "VYT_Update"};
    for (int i = 0; i < 3; ++i) {
        std::ifstream in(argv[3 + i], std::ios::binary);
        bytes[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        slots[i]->fileName = names[i];
        slots[i]->data = reinterpret_cast<const unsigned char*>(bytes[i].data());
        slots[i]->size = bytes[i].size();
        slots[i]->embedded = true;
    }
    for (int i = 6; i < argc; ++i)
        o.arguments.emplace_back(argv[i]);
    try {
        return launcher::run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
