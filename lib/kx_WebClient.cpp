// Web client: the GET and POST exchanges, the reply reader and the word cursor.
#include "kx_WebClient.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#ifndef KX_ALLOCATION_HOOKS  // malloc.h would declare the hooked names again
#include <malloc.h>
#endif
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kx_defines.h"
#include "kx_net.h"
#include "kx_settings.h"
#include "kx_words.h"

#define KX_UNIT "kx_WebClient"
#include "insist.h"

kx_WebClient::kx_WebClient() : fd(0), buffer(0), tp(0), size(0), bytesRead(0), replyLimit(0) {
    buffer = (char *)malloc(KX_WEB_INITIAL_BUFFER);
    if (buffer != 0)
        size = KX_WEB_INITIAL_BUFFER;
}

kx_WebClient::~kx_WebClient() {
    if (buffer != 0)
        free(buffer);
}

// ---- Connection -------------------------------------------------------------------------

int kx_WebClient::open(int server) {
    insist(server != 0 && validComponent());
    int connectLimit = kx_timeoutMilliseconds(kx_webConnectTimeout);
    int silenceLimit = kx_timeoutMilliseconds(kx_webReadTimeout);
    if (connectLimit == 0 || silenceLimit == 0)
        return 0;
    const char *failedStep;
    fd = kx_connectWithin(server, KX_WEB_PORT, connectLimit, &failedStep);
    if (fd == 0) {
        if (errno == ETIMEDOUT && strcmp(failedStep, "connect") == 0)
            printFormat("connect timed out");
        else
            printFormat("%s failed", failedStep);
        return 0;
    }
    if (!kx_setSilenceLimit(fd, silenceLimit)) {
        printFormat("couldn't set the read time-out");
        close();
        return 0;
    }
    return fd;
}

int kx_WebClient::close() {
    insist(validComponent());
    if (fd != 0)
        ::close(fd);
    fd = 0;
    return 1;
}

// Writes all of data; on failure reports it (a time-out as such), closes the connection
// and returns 0.
int kx_WebClient::sendAll(const char *data, int length, const char *failure) {
    if (kx_writeAll(fd, data, length) == length)
        return 1;
    printFormat("%s", kx_timedOut() ? "write timed out" : failure);
    close();
    return 0;
}

// ---- Reading the reply ------------------------------------------------------------------

// Reads KX_WEB_MAX_REPLY for the fetch that starts; 0 after reporting a bad value.
int kx_WebClient::takeReplyLimit() {
    replyLimit = kx_sizeBytes(kx_webMaxReply);
    return replyLimit != 0;
}

// A large reply lands in fresh memory, and taking it a 4 KiB page fault at a time costs
// more than all the rest of the fetch; huge pages spare most of those faults. The advice
// covers the whole mapping the allocator made for the block, so that it stays one mapping
// that realloc can still move and grow without copying.
static void adviseHugePages(char *block) {
#if defined(MADV_HUGEPAGE) && !defined(KX_ALLOCATION_HOOKS)
    size_t usable = malloc_usable_size(block);
    if (usable < (4 << 20))
        return;
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t start = (uintptr_t)block & ~(page - 1);
    uintptr_t end = ((uintptr_t)block + usable + page - 1) & ~(page - 1);
    madvise((void *)start, end - start, MADV_HUGEPAGE);  // only advice: failing is harmless
#else
    (void)block;  // where the allocator is not the system's, there is no mapping to advise
#endif
}

// Enlarges the buffer to capacity bytes, keeping the bytes read so far.
int kx_WebClient::growTo(long long capacity) {
    char *larger = capacity <= INT_MAX ? (char *)realloc(buffer, (size_t)capacity) : 0;
    if (larger == 0) {
        printInsist("malloc failed");
        return 0;
    }
    buffer = larger;
    size = (int)capacity;
    adviseHugePages(buffer);
    return 1;
}

// Makes room at once for a reply whose size is known beforehand, so that it is read
// straight into its final place: the capacity doubles as often as it needs to, in one
// step. Room beyond the limit is never taken: one byte past it ends the fetch anyway.
int kx_WebClient::reserve(long long replySize) {
    if (replySize > replyLimit)
        replySize = (long long)replyLimit + 1;
    long long capacity = size;
    while (capacity - replySize < 4)  // the room the reading loop keeps free
        capacity *= 2;
    return capacity == size || growTo(capacity);
}

// Gives up the reply read so far and hands the room it took back, down to the first
// buffer (should that fail, the larger buffer simply stays).
void kx_WebClient::dropReply() {
    bytesRead = 0;
    if (size <= KX_WEB_INITIAL_BUFFER)
        return;
    char *smaller = (char *)realloc(buffer, KX_WEB_INITIAL_BUFFER);
    if (smaller != 0) {
        buffer = smaller;
        size = KX_WEB_INITIAL_BUFFER;
    }
}

// The size of a regular file, the one reply whose size is known before it is read; -1
// for anything else.
static long long fileSize(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? (long long)status.st_size : -1;
}

// The size of an HTTP reply as the start of it already read announces it: its header
// (status line, header lines, empty line) in the first 64 KiB, then as many bytes as its
// content-length says; -1 while no header is complete, or when it gives no length. Only
// the room taken for the reply depends on it.
static long long announcedSize(const char *reply, int length) {
    size_t scanned = length < 65536 ? (size_t)length : 65536;
    const char *headerEnd = (const char *)memmem(reply, scanned, "\r\n\r\n", 4);
    for (const char *line = reply; headerEnd != 0 && line < headerEnd;) {
        if (strncasecmp(line, "content-length:", 15) == 0) {
            const char *p = line + 15;
            while (p < headerEnd && (*p == ' ' || *p == '\t'))
                p++;
            const char *digits = p;
            long long body = 0;
            for (; p < headerEnd && *p >= '0' && *p <= '9' && body < (1LL << 40); p++)
                body = body * 10 + (*p - '0');
            return p > digits ? headerEnd + 4 - reply + body : -1;
        }
        const char *lineEnd = (const char *)memchr(line, '\n', (size_t)(headerEnd - line));
        line = lineEnd != 0 ? lineEnd + 1 : headerEnd;
    }
    return -1;
}

// Reads until the peer ends the data. Each read asks for half of the free room, so two
// bytes are always left for the terminating NULs, and never for more than one byte beyond
// the reply limit. Room for the whole reply is taken at once when its size is known: from
// the start for a file, once the header has arrived for an HTTP reply.
int kx_WebClient::get(int fd) {
    insist(fd != 0 && validComponent());
    bytesRead = 0;
    int sizeSettled = 0;  // the room for the reply was taken, or cannot be known ahead
    for (;;) {
        if (!sizeSettled) {
            long long expected = bytesRead == 0 ? fileSize(fd) : announcedSize(buffer, bytesRead);
            sizeSettled = expected >= 0 || bytesRead > 65536;
            if (expected >= 0 && !reserve(expected))
                return 0;
        }
        int left = size - bytesRead;
        if (left / 2 <= 1) {
            if (!growTo(2LL * size))
                return 0;
            left = size - bytesRead;
        }
        int wanted = left / 2;
        if (wanted > replyLimit - bytesRead + 1)
            wanted = replyLimit - bytesRead + 1;  // one byte past the limit tells enough
        ssize_t n = ::read(fd, buffer + bytesRead, (size_t)wanted);
        if (n < 0 && kx_timedOut()) {
            printFormat("read timed out");
            return 0;
        }
        if (n <= 0)
            break;  // the end of the data; an error ends the reply where it stands
        bytesRead += (int)n;
        if (bytesRead > replyLimit) {
            printFormat("reply larger than %d bytes; giving up", replyLimit);
            dropReply();
            return 0;
        }
    }
    insist(size - bytesRead > 1 && validComponent());
    buffer[bytesRead] = 0;
    buffer[bytesRead + 1] = 0;
    return 1;
}

// The reply of the connection just written to, as words; the connection is closed.
char *kx_WebClient::receiveReply() {
    if (!get(fd)) {
        close();
        return 0;
    }
    close();
    return tokenize();
}

// ---- Requests ---------------------------------------------------------------------------

// The request line in buffer; its length, or 0 when it does not fit (reported).
int kx_WebClient::formatRequest(const char *method, const char *url) {
    int n = snprintf(buffer, (size_t)size, "%s %s HTTP/1.0\r\n", method, url);
    if (n < 0 || n >= size) {
        printFormat("url too long for the %d-byte request buffer", size);
        return 0;
    }
    return n;
}

char *kx_WebClient::get(int server, const char *url) {
    insist(buffer != 0 && size > 1000 && validComponent());
    insist(server != 0 && url != 0 && validComponent());
    tp = 0;
    int length = formatRequest("GET", url);
    if (length == 0 || !takeReplyLimit() || !open(server))
        return 0;
    // The request line alone: the switch's server answers it without an empty line.
    if (!sendAll(buffer, length, "write failed"))
        return 0;
    return receiveReply();
}

char *kx_WebClient::get(const char *server, const char *url) {
    return get(getServer(server), url);
}

// Length of the form data name=value&name=value..., or 0 when it would not fit the buffer
// (reported).
int kx_WebClient::formLength(int numVariables, const char *const *variables) {
    insist(variables != 0);
    size_t length = 2 * (size_t)numVariables - 1;  // the "=" of each pair, the "&" between
    for (int i = 0; i < 2 * numVariables; i++) {
        insist(variables[i] != 0);
        length += strlen(variables[i]);
    }
    if (length >= (size_t)size) {
        printFormat("form data too long for the %d-byte request buffer", size);
        return 0;
    }
    return (int)length;
}

// The form data in buffer, names and values copied unchanged.
void kx_WebClient::formatForm(int numVariables, const char *const *variables) {
    char *s = buffer;
    for (int i = 0; i < numVariables; i++) {
        if (i > 0)
            *s++ = '&';
        size_t n = strlen(variables[2 * i]);
        memcpy(s, variables[2 * i], n);
        s += n;
        *s++ = '=';
        n = strlen(variables[2 * i + 1]);
        memcpy(s, variables[2 * i + 1], n);
        s += n;
    }
    *s = 0;
}

char *kx_WebClient::post(int server, const char *url, int numVariables,
                         const char *const *variables) {
    insist(buffer != 0 && size > 1000 && validComponent());
    insist(server != 0 && url != 0 && validComponent());
    insist(numVariables > 0 && validComponent());
    tp = 0;
    int formBytes = formLength(numVariables, variables);
    int length = formBytes == 0 ? 0 : formatRequest("POST", url);
    if (length == 0 || !takeReplyLimit() || !open(server))
        return 0;
    if (!sendAll(buffer, length, "write failed"))
        return 0;
    formatForm(numVariables, variables);
    char header[100];
    int headerLength = snprintf(header, sizeof header, "content-length: %d\r\n", formBytes);
    if (!sendAll(header, headerLength, "write of content-length failed") ||
        !sendAll("\r\n", 2, "write of CRLF failed") ||
        !sendAll(buffer, formBytes, "write of post data failed"))
        return 0;
    return receiveReply();
}

char *kx_WebClient::post(int server, const char *url, int numVariables, ...) {
    insist(numVariables <= KX_WEB_MAX_PAIRS && validComponent());
    const char *variables[2 * KX_WEB_MAX_PAIRS];
    va_list args;
    va_start(args, numVariables);
    for (int i = 0; i < 2 * numVariables; i++)
        variables[i] = va_arg(args, const char *);
    va_end(args);
    return post(server, url, numVariables, variables);
}

char *kx_WebClient::get(const char *filename) {
    insist(buffer != 0 && size > 1000 && validComponent());
    insist(filename != 0);
    tp = 0;
    if (!takeReplyLimit())
        return 0;
    fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    if (fd <= 0) {
        if (fd == 0)
            ::close(fd);  // descriptor 0 means "none" here, so it cannot be used
        fd = 0;
        printFormat("couldn't open \"%s\"", filename);
        return 0;
    }
    return receiveReply();
}

int kx_WebClient::getServer(const char *server) {
    insist(server != 0 && validComponent());
    int address;
    if (!kx_resolve(server, &address)) {
        printFormat("can't get IP address of %s", server);
        return 0;
    }
    return address;
}

// ---- Words ------------------------------------------------------------------------------

char *kx_WebClient::tokenize() {
    insist(validComponent());
    kx_splitWords(buffer, (size_t)bytesRead);
    tp = buffer;
    return buffer;
}

char *kx_WebClient::token() {
    insist(validComponent());
    if (tp == 0)
        return 0;
    char *end = buffer + bytesRead;
    while (tp < end && *tp == 0)
        tp++;
    if (tp >= end)
        return 0;
    char *word = tp;
    tp += strlen(word) + 1;
    return word;
}

char *kx_WebClient::getMark() { return tp; }

char *kx_WebClient::setMark(char *s) {
    insist((s == 0 || (s >= buffer && s <= buffer + bytesRead)) && validComponent());
    tp = s != 0 ? s : buffer;
    return tp;
}

char *kx_WebClient::lines(int *length) {
    insist(length != 0 && validComponent());
    *length = 0;
    if (tp == 0)
        return 0;
    char *end = buffer + bytesRead;
    char *text = tp < end ? tp : end;  // after a last word the cursor stands one past the end
    *length = (int)kx_wordsToLines(text, (size_t)(end - text));
    tp = 0;  // the words are gone: nothing is left to hand out, and no mark to go back to
    bytesRead = 0;
    return text;
}
