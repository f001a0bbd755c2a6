// olva-host-check: the host checks on their own (the Windows build, run under wine); on Linux
// OlvaHostTests runs them as "OlvaHostTests --check ...".

#include "HostCheck.h"

int main (int argc, char* argv[])
{
    return olva::test::runHostCheck (argc - 1, argv + 1);
}
