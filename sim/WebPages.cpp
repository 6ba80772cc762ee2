// Pages of the emulated web server.
#include "WebPages.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace swsim {

namespace {

// homePage and changeForm spell this path out in their HTML, so changing it here means changing it
// there as well.
const char changePath[] = "/change_uc1";

std::string page(const std::string &title, const std::string &content) {
    return "<html><head><title>" + title + "</title></head>\n<body>\n<h1>" + title +
           "</h1>\n" + content + "</body></html>\n";
}

std::string homePage(const Switch &sw) {
    return page("kx switch " + sw.name(),
                "<ul>\n<li><a href=\"/status.html\">status</a></li>\n"
                "<li><a href=\"/change_uc1\">clear counters</a></li>\n</ul>\n");
}

// One key and value per line, as the switches' status pages have them.
std::string statusPage(const Switch &sw) {
    const auto &e = sw.ethernet();
    // Six pairs of hex digits, five colons and the closing NUL make 18 characters.
    char ethernet[18];
    snprintf(ethernet, sizeof ethernet, "%02x:%02x:%02x:%02x:%02x:%02x", e[0], e[1], e[2], e[3],
             e[4], e[5]);
    std::ostringstream text;
    text << "<pre>\nversion " << sw.version() << "\nuptime " << sw.uptime()
         << "\nethernetAddress " << ethernet << "\nipAddress " << sw.name() << "\nports "
         << sw.ports() << "\n";
    for (int port = 0; port < sw.ports(); port++)
        text << "port " << port << " good " << sw.goodCount(port) << " bad " << sw.badCount(port)
             << "\n";
    text << "</pre>\n";
    return page("status of " + sw.name(), text.str());
}

std::string changeForm() {
    return page("clear counters",
                "<form method=\"post\" action=\"/change_uc1\">\n"
                "<input type=\"checkbox\" name=\"reboot\" value=\"on\"> reboot\n"
                "<input type=\"radio\" name=\"change\" value=\"all\"> all counters\n"
                "<input type=\"submit\" value=\"change\">\n</form>\n");
}

// The form is right when it holds the pairs reboot=on and change=all (in any order).
bool rightForm(const std::string &form) {
    // Pairs are compared as plain text, without decoding, so both must match exactly. Other pairs
    // and repeats do no harm: "change=all&x=1&reboot=on" is right, while "reboot=ON&change=all" is
    // not.
    std::set<std::string> pairs;
    std::istringstream fields(form);
    for (std::string pair; std::getline(fields, pair, '&');)
        pairs.insert(pair);
    return pairs.count("reboot=on") == 1 && pairs.count("change=all") == 1;
}

// A refused form returns before clearCounters and so leaves the counters as they were. Both
// outcomes are ordinary pages, which webReply sends with status 200.
std::string changeAnswer(Switch &sw, const std::string &form) {
    if (!rightForm(form))
        return page("clear counters",
                    "<p>Form refused: it must hold reboot=on and change=all.</p>\n");
    sw.clearCounters();
    return page("clear counters",
                "<table><tr><td>no</td><td>problem</td></tr></table>\n"
                "<p>Counters cleared.</p>\n");
}

// Builds the head and numbered words on the first request for a size and hands out the same string
// afterwards. Callers share it, which is why it is const. Entries are not removed, so each
// distinct size asked for holds its memory until the program ends.
std::shared_ptr<const std::string> generatedReply(size_t size) {
    static std::map<size_t, std::shared_ptr<const std::string>> made;  // by size
    // operator[] adds an empty entry for a new size, and the reference lets the finished reply be
    // stored without a second lookup.
    std::shared_ptr<const std::string> &reply = made[size];
    if (reply == nullptr) {
        std::string text = httpHead("200 OK", size);
        appendNumberedWords(text, size);
        reply = std::make_shared<const std::string>(std::move(text));
    }
    return reply;
}

// A raw page is sent exactly as given, so its text must bring its own status line and headers. The
// other kinds get a 200 head with a matching length.
std::shared_ptr<const std::string> givenPage(const WebPage &given) {
    switch (given.kind) {
    case WebPage::raw: return std::make_shared<const std::string>(given.text);
    case WebPage::generated: return generatedReply(given.size);
    default: return std::make_shared<const std::string>(httpReply("200 OK", given.text));
    }
}

}  // namespace

// The caller must follow this head with exactly bodySize bytes, because the length is stated
// before the body exists; generatedReply relies on that.
std::string httpHead(const std::string &status, size_t bodySize) {
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(bodySize) + "\r\n\r\n";
}

std::string httpReply(const std::string &status, const std::string &body) {
    return httpHead(status, body.size()) + body;
}

// The words are written by counting in decimal text, one digit carried at a time, which
// gives what "w%07d" would at a small part of its cost.
void appendNumberedWords(std::string &text, size_t size) {
    // The target counts from the text's present end, so a head already in it is kept. The spare 16
    // bytes leave room for the last word, which may run past the target before the final resize
    // cuts it: a size of 20 writes three 9-byte words, 27 bytes, and keeps "w0000000 w0000001 w0".
    size_t end = text.size() + size;
    text.reserve(end + 16);
    std::string digits = "0000000";
    for (int i = 0; text.size() < end; i++) {
        text += 'w';
        text += digits;
        text += i % 8 == 7 ? '\n' : ' ';
        size_t d = digits.size();
        // Trailing nines turn to zeros and the digit before them goes up by one: "0000199" becomes
        // "0000200". If all are nines, d reaches 0 and a leading 1 is inserted, so "9999999" grows
        // to "10000000".
        while (d > 0 && digits[d - 1] == '9')
            digits[--d] = '0';
        if (d == 0)
            digits.insert(digits.begin(), '1');
        else
            digits[d - 1]++;
    }
    text.resize(end);
}

// Pages from the configuration are looked up first and so replace a built-in page of the same
// path, whatever the method. The path is compared whole, query included: "/status.html?x" is not
// the status page. Only a POST to the change path can alter the switch; a GET there shows the
// form.
std::shared_ptr<const std::string> webReply(Switch &sw, const WebRequest &request) {
    auto given = sw.config().pages.find(request.path);
    if (given != sw.config().pages.end())
        return givenPage(given->second);
    std::string reply;
    if (request.path == changePath)
        reply = httpReply("200 OK", request.method == "POST" ? changeAnswer(sw, request.form)
                                                             : changeForm());
    else if (request.path == "/" || request.path == "/index.html")
        reply = httpReply("200 OK", homePage(sw));
    else if (request.path == "/status.html")
        reply = httpReply("200 OK", statusPage(sw));
    else
        reply = httpReply("404 Not Found", page("not found", "<p>No page here.</p>\n"));
    return std::make_shared<const std::string>(std::move(reply));
}

}  // namespace swsim
