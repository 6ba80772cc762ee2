// Client of a switch's web server (TCP 80, HTTP/1.0): fetches a page with GET, submits a
// form with POST, or reads a local file in place of a reply, then hands the reply out word
// by word. Words are the runs of text between white space and markup tags; the status line
// and header lines of the reply are not parsed, they are simply its first words. One
// connection per fetch; connecting and every wait for the server are bounded by the
// time-out settings, and the reply's size by KX_WEB_MAX_REPLY (kx_settings.h).
#ifndef KX_WEBCLIENT_H
#define KX_WEBCLIENT_H

#include "kx_Component.h"

#define KX_WEB_INITIAL_BUFFER 1000000
#define KX_WEB_MAX_PAIRS 10

class kx_WebClient : public kx_Component {
public:
    kx_WebClient();
    virtual ~kx_WebClient();

    // Each fetch gives up the previous reply and returns the start of the new word stream
    // (the object's buffer), or null after reporting why it failed.
    char *get(int server, const char *url);
    char *get(const char *server, const char *url);
    char *get(const char *filename);
    // variables: name, value, name, value ... (2 * numVariables texts), sent unescaped.
    char *post(int server, const char *url, int numVariables, const char *const *variables);
    // The same with the pairs as trailing const char * arguments; at most 10 pairs.
    char *post(int server, const char *url, int numVariables, ...);

    // IPv4 address (network byte order) of a host name or dotted quad, or 0.
    int getServer(const char *server);

    // The next word of the reply, or null at its end (and before any successful fetch).
    char *token();
    // The cursor, to return to it later with setMark; setMark(0) goes back to the first
    // word. A mark outside the reply is refused with null.
    char *getMark();
    char *setMark(char *s);

    // The words from the cursor on as text, each word followed by a newline: what printing
    // every further token() on a line of its own gives, made in place in the buffer at
    // memory speed. Returns the text, followed by a NUL, and stores its length; null and 0
    // when there is no reply. The reply is used up: token() returns null afterwards.
    char *lines(int *length);

private:
    int open(int server);
    int close();
    int get(int fd);
    char *tokenize();
    char *receiveReply();
    int formatRequest(const char *method, const char *url);
    int formLength(int numVariables, const char *const *variables);
    void formatForm(int numVariables, const char *const *variables);
    int sendAll(const char *data, int length, const char *failure);
    int takeReplyLimit();
    int reserve(long long replySize);
    int growTo(long long capacity);
    void dropReply();

    int fd;          // the open connection, 0 when there is none
    char *buffer;    // the reply; also holds the request line and form while sending
    char *tp;        // where the next token() starts; null during and after a failed fetch
    int size;        // capacity of buffer; 0 if it could not be allocated
    int bytesRead;   // reply bytes held in buffer
    int replyLimit;  // the most reply bytes the fetch under way takes
};

#endif
