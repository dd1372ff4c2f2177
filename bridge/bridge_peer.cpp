// The owner of a loopback peer's socket, from the kernel's socket tables.
//
// /proc/net/tcp and /proc/net/tcp6, one line per socket after a header:
//   field  content
//   1      slot number and ":"
//   2      local address ":" port   the address's 32-bit words as the machine
//                                   stores them, "%08X" each (one word for
//                                   IPv4, four for IPv6), the port "%04X"
//   3      remote address ":" port  the same form
//   4..7   state, queues, timers, retransmits
//   8      uid                      the user that owns the socket (decimal)
// The peer's socket is the line whose local end is our remote end and whose
// remote end is ours. A listener of the IPv6 family that takes IPv4
// connections shows them in tcp6 with IPv4-mapped addresses (::ffff:a.b.c.d).
#include "bridge/bridge_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

struct TableEnds {
    std::string local, remote;   // as the table prints them: ours, the peer's
};

std::string Hex32(uint32_t word)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

std::string Port(uint16_t networkOrder)
{
    char text[6];
    std::snprintf(text, sizeof text, ":%04X", unsigned(ntohs(networkOrder)));
    return text;
}

// An end as the table of family table6 (tcp6 when true) prints it; false
// when that table cannot hold it.
bool TableEnd(const sockaddr_storage& end, bool table6, std::string& out)
{
    if (end.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(end);
        const uint32_t word = v4.sin_addr.s_addr;
        // In tcp6 an IPv4 end is the mapped address 0:0:0:0:0:ffff:a.b.c.d.
        out = table6 ? Hex32(0) + Hex32(0) + Hex32(htonl(0xFFFFu)) + Hex32(word) : Hex32(word);
        out += Port(v4.sin_port);
        return true;
    }
    if (end.ss_family == AF_INET6 && table6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(end);
        uint32_t words[4];
        std::memcpy(words, v6.sin6_addr.s6_addr, sizeof words);
        out.clear();
        for (uint32_t word : words)
            out += Hex32(word);
        out += Port(v6.sin6_port);
        return true;
    }
    return false;
}

// The uid of the line of table whose local end is ends.remote and whose
// remote end is ends.local.
bool FindOwner(const char* table, const TableEnds& ends, uid_t* owner)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);   // the header
    while (std::getline(in, line)) {
        char local[64], remote[64];
        unsigned long uid = 0;
        if (std::sscanf(line.c_str(), "%*s %63s %63s %*s %*s %*s %*s %lu", local, remote, &uid) != 3)
            continue;
        if (strcasecmp(local, ends.remote.c_str()) == 0 && strcasecmp(remote, ends.local.c_str()) == 0) {
            *owner = uid_t(uid);
            return true;
        }
    }
    return false;
}

std::string UserName(uid_t uid)
{
    std::string text = "user " + std::to_string(uid);
    char buffer[1024];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        text += std::string(" (") + found->pw_name + ")";
    return text;
}

std::string PeerText(const sockaddr_storage& peer)
{
    char address[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        inet_ntop(AF_INET, &v4.sin_addr, address, sizeof address);
        port = ntohs(v4.sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        inet_ntop(AF_INET6, &v6.sin6_addr, address, sizeof address);
        port = ntohs(v6.sin6_port);
    }
    return std::string(address) + " port " + std::to_string(port);
}

bool Ends(int fd, sockaddr_storage& ours, sockaddr_storage& peer)
{
    socklen_t size = sizeof ours;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &size) != 0)
        return false;
    size = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

}  // namespace

bool BridgePeerOwner(int fd, uid_t* owner, std::string& why)
{
    sockaddr_storage ours{}, peer{};
    if (!Ends(fd, ours, peer)) {
        why = std::string("the connection's addresses cannot be read: ") + std::strerror(errno);
        return false;
    }
    // The peer's end is in the table from the moment its listener answered
    // our handshake; a few short tries cover a table read that races it.
    for (int attempt = 0; attempt < 20; ++attempt) {
        for (const bool table6 : {false, true}) {
            TableEnds ends;
            if (TableEnd(ours, table6, ends.local) && TableEnd(peer, table6, ends.remote) &&
                FindOwner(table6 ? "/proc/net/tcp6" : "/proc/net/tcp", ends, owner))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    why = "no socket table of the system names its socket on " + PeerText(peer) + ", so its user cannot be told";
    return false;
}

bool BridgePeerIsOwnUser(int fd, std::string& why)
{
    uid_t owner = 0;
    if (!BridgePeerOwner(fd, &owner, why))
        return false;
    const uid_t self = geteuid();
    if (owner == self)
        return true;
    sockaddr_storage ours{}, peer{};
    Ends(fd, ours, peer);
    why = "its socket on " + PeerText(peer) + " belongs to " + UserName(owner) + ", not to " + UserName(self) +
          " that the bridge runs as";
    return false;
}
