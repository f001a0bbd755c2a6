// An Ableton Link peer, as another app or a drum machine on the network is. Link multicasts on
// every interface, so the peer joins only where loopback is the only network, in a namespace of
// its own (unshare -n, as scripts/lib/private-network makes one); anywhere else it refuses.
//
//     link_peer BPM
//
// Joins a session at BPM. Prints "peers N" whenever the number of other peers changes and
// "tempo T" whenever the session's tempo does; a line "tempo T" on standard input sets the
// session's tempo. Ends when standard input closes.

#include "OnlyLoopback.h"

#include <ableton/Link.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

int main (int argc, char** argv)
{
    const auto bpm = argc == 2 ? std::atof (argv[1]) : 0.0;

    if (bpm <= 0.0)
    {
        std::fprintf (stderr, "usage: link_peer BPM\n");
        return 2;
    }

    if (! onlyLoopback())
    {
        std::fprintf (stderr, "link_peer: more than loopback here; run it in a network of its own (unshare -n)\n");
        return 1;
    }

    std::mutex printing;
    const auto say = [&printing] (const std::string& line) {
        const std::lock_guard<std::mutex> hold (printing);
        std::cout << line << std::endl;
    };

    ableton::Link link (bpm);
    link.setNumPeersCallback ([&] (std::size_t peers) { say ("peers " + std::to_string (peers)); });
    link.setTempoCallback ([&] (double tempo) { say ("tempo " + std::to_string (tempo)); });
    link.enable (true);
    say ("joined");

    for (std::string line; std::getline (std::cin, line);)
    {
        if (line.rfind ("tempo ", 0) == 0)
        {
            auto state = link.captureAppSessionState();
            state.setTempo (std::atof (line.c_str() + 6), link.clock().micros());
            link.commitAppSessionState (state);
        }
    }

    link.enable (false);
    return 0;
}
