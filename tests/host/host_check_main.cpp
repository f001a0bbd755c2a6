// olva-host-check: the host checks on their own (the Windows build, run under wine); on Linux
// OlvaHostTests runs them as "OlvaHostTests --check ...".

#include "HostCheck.h"

using namespace olva;

int main (int argc, char* argv[])
{
    return runHostCheck (argc - 1, argv + 1);
}
