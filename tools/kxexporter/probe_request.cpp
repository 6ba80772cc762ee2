// Reading a /probe request.
#include "probe_request.h"

#include <algorithm>

#include "kx_net.h"
#include "numbers.h"

namespace {

// A host name or dotted quad: letters, digits, dots and hyphens, not starting with a
// hyphen (which a resolver could take for an option), at most 253 characters.
bool wellFormedHost(const std::string &host) {
    return !host.empty() && host.size() <= 253 && host[0] != '-' &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "0123456789.-") == std::string::npos;
}

// Always returns false, so that a check can fill in the refusal and leave in one return statement.
bool refuse(Refusal *refusal, int status, const std::string &reason) {
    refusal->status = status;
    refusal->reason = reason;
    return false;
}

// The one value of a parameter: false when it is missing or given more than once.
bool onlyValue(const std::multimap<std::string, std::string> &params, const char *name,
               std::string *value, Refusal *refusal) {
    auto found = params.equal_range(name);
    if (found.first == found.second)
        return refuse(refusal, 400, std::string("missing parameter ") + name);
    // Repeated parameters are refused even when their values are equal, so no rule is needed for
    // which one counts.
    if (std::next(found.first) != found.second)
        return refuse(refusal, 400, std::string("parameter ") + name + " given more than once");
    *value = found.first->second;
    return true;
}

bool readModule(const std::multimap<std::string, std::string> &params, Module *module,
                Refusal *refusal) {
    // The default holds only when the parameter is absent, which is why count() is asked first:
    // onlyValue() would refuse a missing one. An empty "module=" is present and is refused as
    // unknown.
    std::string name = "kx";
    if (params.count("module") != 0 && !onlyValue(params, "module", &name, refusal))
        return false;
    if (name != "kx" && name != "jw")
        return refuse(refusal, 400, "unknown module '" + name + "' (kx, jw)");
    *module = name == "kx" ? Module::kx : Module::jw;
    return true;
}

bool readTarget(const std::multimap<std::string, std::string> &params, const Settings &settings,
                ProbeRequest *request, Refusal *refusal) {
    if (!onlyValue(params, "target", &request->target, refusal))
        return false;
    // The form is checked before the lookup, so a malformed name never reaches the resolver.
    if (!wellFormedHost(request->target))
        return refuse(refusal, 400, "malformed target '" + request->target +
                                        "': expected a host name or an IPv4 address");
    if (!kx_resolve(request->target.c_str(), &request->address) || request->address == 0)
        return refuse(refusal, 400, "cannot resolve target '" + request->target + "'");
    // The test is made on the resolved address, the same one kept in the request, so a host name
    // and its dotted quad are judged alike.
    if (!settings.allowedTargets.holds(request->address))
        return refuse(refusal, 403, "target '" + request->target +
                                        "' is outside --targets.allow " +
                                        settings.allowedTargets.text());
    return true;
}

}  // namespace

// Without the header the flag's time-out applies as it is; with it the time can only get shorter,
// never longer.
bool probeTimeout(const Settings &settings, const char *timeoutHeader, int *timeoutMs) {
    double seconds = settings.probeTimeoutSeconds;
    if (timeoutHeader != nullptr) {
        double scrape;
        if (!parseSeconds(timeoutHeader, 0.001, 1e9, &scrape))
            return false;
        // Leaves the scraper half a second to receive the answer, or half its time when it allows
        // less than one second. A scrape time of 10 gives max(9.5, 5) = 9.5 s; 0.6 gives max(0.1,
        // 0.3) = 0.3 s. At the smallest accepted value, 0.001, the product below truncates to 0
        // and is raised to 1 ms.
        seconds = std::min(seconds, std::max(scrape - 0.5, scrape / 2));
    }
    *timeoutMs = std::max(1, (int)(seconds * 1000));
    return true;
}

bool readProbeRequest(const std::multimap<std::string, std::string> &params,
                      const char *timeoutHeader, const Settings &settings,
                      ProbeRequest *request, Refusal *refusal) {
    // Unknown names are refused first, so a misspelt "modul=jw" does not silently run the default
    // module.
    for (const auto &param : params)
        if (param.first != "target" && param.first != "module")
            return refuse(refusal, 400, "unknown parameter '" + param.first + "' (target, module)");
    if (!probeTimeout(settings, timeoutHeader, &request->timeoutMs))
        return refuse(refusal, 400, "bad X-Prometheus-Scrape-Timeout-Seconds header");
    // The module is read first, so a wrong one is refused without waiting for a name lookup. After
    // a refusal the request may be partly filled and must not be used.
    return readModule(params, &request->module, refusal) &&
           readTarget(params, settings, request, refusal);
}
