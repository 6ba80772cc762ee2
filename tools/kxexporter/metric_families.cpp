// The table of metric families.
#include "metric_families.h"

namespace {

// In the order of the Metric enumeration.
const MetricFamily families[] = {
    {"kx_up", MetricType::gauge, "1 if the switch answered every request of the probe, else 0."},
    {"kx_probe_duration_seconds", MetricType::gauge, "How long the probe of the switch took."},
    {"kx_uptime_seconds", MetricType::gauge, "Time since the switch started."},
    {"kx_version_info", MetricType::gauge,
     "The switch's version text, with the card type and build date read from it; always 1."},
    {"kx_ethernet_address_info", MetricType::gauge, "The switch's Ethernet address; always 1."},
    {"kx_active_ethernet_port", MetricType::gauge, "The Ethernet port the switch uses."},
    {"kx_extended_value", MetricType::gauge, "The switch's extended values, by index."},
    {"kx_port_packets_good_total", MetricType::counter, "Good packets a port received."},
    {"kx_port_packets_bad_total", MetricType::counter, "Bad packets a port received."},
    {"kx_jw_port_packets_good_total", MetricType::counter,
     "Good packets a port of a jw switch received, by crossbar and port (from 1)."},
    {"kx_jw_port_packets_bad_total", MetricType::counter,
     "Bad packets a port of a jw switch received, by crossbar and port (from 1)."},
    {"kx_exporter_build_info", MetricType::gauge, "The exporter's version; always 1."},
    {"kx_exporter_probes_total", MetricType::counter,
     "Probe requests, by result: success, failure (the switch did not answer every request), "
     "invalid (400), denied (403), busy (503)."},
    {"kx_exporter_discovered_switches", MetricType::gauge,
     "Switches that answered the latest rollcall."},
    {"kx_exporter_last_discovery_timestamp_seconds", MetricType::gauge,
     "When the latest rollcall ran, in seconds since the epoch; 0 before the first one ended."},
    {"kx_notifications_total", MetricType::counter,
     "Notifications received from the switches, by sender and trap type."},
};

// The last enumerator plus one is the number of metrics, so a row without an enumerator, or an
// enumerator without a row, stops the build: notificationsTotal is 15, and the table must hold 16
// rows. Only the counts are compared. Two rows in the wrong order still compile and give each
// metric the other's name and help text. The check also needs notificationsTotal to stay last,
// because an enumerator added after it would not be counted.
static_assert(sizeof families / sizeof families[0] == (size_t)Metric::notificationsTotal + 1,
              "one family per Metric");

}  // namespace

// The enumerator is the row's index: Metric::uptime is 2 and gives the third row,
// kx_uptime_seconds. The index is not range checked, so pass named enumerators only.
const MetricFamily &metric(Metric which) { return families[(int)which]; }
