// Whose client the bridge talks to: the protocol carries no token, so any
// local user who listens on the port would receive the greeting and the
// plug-in's chunk. The server therefore serves only a peer whose socket
// belongs to the user it runs as; on Linux the owner of a loopback peer's
// socket is in the kernel's socket tables (/proc/net/tcp, /proc/net/tcp6).
#pragma once
#include <sys/types.h>

#include <string>

// Main thread. The user id that owns the socket at the other end of the
// loopback TCP connection fd: true with *owner, false with why (the address
// cannot be read, or no socket table names the peer).
bool BridgePeerOwner(int fd, uid_t* owner, std::string& why);

// Main thread. True when the peer of fd belongs to this process's effective
// user; otherwise false with why ("its socket on 127.0.0.1 port 5000 belongs
// to user 65534 (nobody), not to user 0 (root) that the bridge runs as").
bool BridgePeerIsOwnUser(int fd, std::string& why);
