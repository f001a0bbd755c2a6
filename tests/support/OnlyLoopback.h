#pragma once

#include <cstring>
#include <ifaddrs.h>

/** True when this process sees no network but loopback: Ableton Link multicasts on every
    interface, so Olva's tests and their Link peer join a session only there (a network namespace
    of its own, unshare -n, as scripts/lib/private-network makes one). */
inline bool onlyLoopback()
{
    ifaddrs* interfaces = nullptr;

    if (getifaddrs (&interfaces) != 0)
        return false;

    auto loopbackOnly = true;

    for (auto* i = interfaces; i != nullptr; i = i->ifa_next)
        loopbackOnly = loopbackOnly && std::strcmp (i->ifa_name, "lo") == 0;

    freeifaddrs (interfaces);
    return loopbackOnly;
}
