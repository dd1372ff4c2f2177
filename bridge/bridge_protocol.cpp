// Whole-message socket reads and writes, and the server's connections.
#include "bridge/bridge_protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

// A size of 0 succeeds without touching the socket. After false, data may hold the first part of
// the message.
bool RecvAll(int fd, void* data, size_t size)
{
    char* at = static_cast<char*>(data);
    while (size > 0) {
        // MSG_WAITALL can still return early when a signal arrives after some
        // bytes: the loop takes the rest.
        const ssize_t got = recv(fd, at, size, MSG_WAITALL);
        if (got > 0) {
            at += got;
            size -= size_t(got);
        } else if (got == 0 || errno != EINTR) {
            // Zero is tested before errno, because an orderly close by the peer does not set
            // errno.
            return false;
        }
    }
    return true;
}

bool SendAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
        if (sent > 0) {
            at += sent;
            size -= size_t(sent);
        } else if (sent == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool DiscardBytes(int fd, uint64_t size)
{
    char piece[4096];
    while (size > 0) {
        // The comparison is made in 64 bits before the cast. 10000 bytes are read as 4096, 4096
        // and 1808.
        const size_t step = size < sizeof piece ? size_t(size) : sizeof piece;
        if (!RecvAll(fd, piece, step))
            return false;
        size -= step;
    }
    return true;
}

bool SendCommand(int fd, const CommHeader& header, const void* data, size_t size)
{
    if (!SendAll(fd, &header, sizeof header))
        return false;
    // The header alone is a complete success when there is no payload. The size is not compared
    // with header.dataSize, so the caller must keep the two in step.
    return !data || size == 0 || SendAll(fd, data, size);
}

int OpenBridge(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    const int one = 1;
    // SendCommand writes header and payload separately; TCP_NODELAY keeps the second small write
    // from waiting for an acknowledgement of the first.
    if (rc != 0 || setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t BridgePortFromArgument(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint32_t value = 0;
    // Reducing at each digit keeps value at most 65535, so the next step reaches at most 655359
    // and cannot overflow. "70000" gives 4464.
    for (; *text >= '0' && *text <= '9'; ++text)
        value = (value * 10 + uint32_t(*text - '0')) % 65536;
    // "-1" gives 65535; the second modulo turns "-0" into 0 instead of 65536.
    return uint16_t(negative ? (65536 - value) % 65536 : value);
}
