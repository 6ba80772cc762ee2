// The status page.
#include "status_page.h"

#include "exporter_metrics.h"
#include "web_text.h"

// Renders a snapshot of the switch book as one HTML string: fixed head, rollcall line, table,
// probe form, links. Each table row starts with the address and Ethernet address, and probeCells
// adds the rest from the switch's latest probe. Nothing here probes or takes a lock; the caller
// passes both the snapshot and the current time, so all the ages on a page are measured from the
// same moment.
const char *const statusPageContentType = "text/html; charset=utf-8";

namespace {

const char *const head =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"refresh\" content=\"30\">\n<title>kx exporter</title>\n<style>\n"
    "body { font-family: sans-serif; margin: 2em; color: #222; }\n"
    "table { border-collapse: collapse; margin: 1em 0; }\n"
    "th, td { border: 1px solid #ccc; padding: 0.3em 0.7em; text-align: left; "
    "vertical-align: top; }\n"
    "th { background: #eee; }\n"
    "td.version { white-space: pre-line; }\n"
    ".up { color: #060; font-weight: bold; }\n"
    ".down { color: #b00; font-weight: bold; }\n"
    ".unknown { color: #888; }\n"
    "</style>\n</head>\n<body>\n<h1>kx exporter</h1>\n";

// Seven columns: row() writes the first two cells and probeCells() the other five, so a column
// added here needs a cell in every branch of probeCells().
const char *const tableHead =
    "<table id=\"switches\">\n<thead><tr><th>Switch</th><th>Ethernet address</th><th>Up</th>"
    "<th>Uptime</th><th>Version</th><th>Most bad packets</th><th>Probed</th></tr></thead>\n"
    "<tbody>\n";

const char *const probeForm =
    "<form action=\"/probe\" method=\"get\">\n"
    "<label>Target <input name=\"target\" required placeholder=\"127.0.0.2\"></label>\n"
    "<label>Module <select name=\"module\"><option value=\"kx\">kx</option>"
    "<option value=\"jw\">jw</option></select></label>\n"
    "<button type=\"submit\">Probe</button>\n</form>\n";

std::string cell(const std::string &text, const char *cls = nullptr) {
    // The text is escaped but cls is not, so cls must stay a plain class name from the code.
    std::string open = cls == nullptr ? "<td>" : std::string("<td class=\"") + cls + "\">";
    return open + htmlEscaped(text) + "</td>";
}

std::string worstPortText(const ProbeSummary &p) {
    if (p.worstPort < 0)
        return "none";
    // A jw port index counts through crossbars of 16 ports, shown from 1: index 37 gives 37 / 16 +
    // 1 = 3 and 37 % 16 + 1 = 6, so "xbar 3 port 6". A kx index is shown as it is, from 0.
    std::string port = p.module == Module::jw
                           ? "xbar " + std::to_string(p.worstPort / 16 + 1) + " port " +
                                 std::to_string(p.worstPort % 16 + 1)
                           : "port " + std::to_string(p.worstPort);
    return port + ": " + std::to_string(p.worstPortBad);
}

// The cells after the Ethernet address.
std::string probeCells(const SwitchEntry &s, WallClock::time_point now) {
    const std::string none = cell("-", "unknown");
    if (!s.probed)
        return cell("not probed", "unknown") + none + none + none + none;
    const ProbeSummary &p = s.latest;
    // Whole seconds, the fraction dropped. Both times are wall clock, so the age can turn negative
    // when the clock is set back after the probe.
    long ago = (long)std::chrono::duration_cast<std::chrono::seconds>(now - p.when).count();
    std::string when = "<td title=\"" + rfc3339(p.when) + "\">" + std::to_string(ago) +
                       " s ago</td>";
    // The failure text goes into a quoted attribute, hence the escaping; it shows when the pointer
    // rests on the cell.
    if (!p.up)
        return "<td class=\"down\" title=\"" + htmlEscaped(p.failure) + "\">down</td>" + none +
               none + none + when;
    // Uptime and version are shown for a kx probe only; a jw probe gets dashes there but still has
    // its worst port.
    bool kx = p.module == Module::kx;
    return cell("up", "up") + (kx ? cell(std::to_string(p.uptime) + " s") : none) +
           (kx ? cell(p.version, "version") : none) + cell(worstPortText(p)) + when;
}

std::string row(const SwitchEntry &s, WallClock::time_point now) {
    std::string address = addressText(s.address);
    return "<tr data-switch=\"" + address + "\"><td><a href=\"/probe?target=" + address + "\">" +
           address + "</a></td>" + cell(s.ethernetAddress.empty() ? "-" : s.ethernetAddress) +
           probeCells(s, now) + "</tr>\n";
}

}  // namespace

std::string statusPage(const BookSnapshot &book, WallClock::time_point now) {
    std::string page = head;
    // Until the first rollcall is done its time is only a default value, so it must not be
    // printed.
    if (book.rollcall.done)
        page += "<p id=\"rollcall\">Latest rollcall: " + rfc3339(book.rollcall.when) + ", " +
                std::to_string(book.switches.size()) + " switches.</p>\n";
    else
        page += "<p id=\"rollcall\">The first rollcall is still running.</p>\n";
    page += tableHead;
    for (const SwitchEntry &s : book.switches)
        page += row(s, now);
    page += "</tbody>\n</table>\n<h2>Probe a switch</h2>\n";
    page += probeForm;
    page += "<p><a href=\"/metrics\">Exporter metrics</a> &middot; "
            "<a href=\"/sd\">Service discovery</a> &middot; version " +
            htmlEscaped(exporterVersion) + "</p>\n</body>\n</html>\n";
    return page;
}
