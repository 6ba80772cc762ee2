// A kx switch's rollcall service (UDP 4004): its own socket on the switch's address and
// port 4004, from which it answers queries and on which it takes the client's
// acknowledgements. Broadcast queries reach it through the RollcallHub, which calls
// answer() for every switch in turn; a query sent straight to the switch's address is
// answered by the switch alone. The switch answers once per query until the client has
// acknowledged that instance. Its rollcall faults bend the answer (see Fault.h).
#ifndef SWSIM_ROLLCALLSERVICE_H
#define SWSIM_ROLLCALLSERVICE_H

#include <memory>
#include <unordered_map>

#include "Service.h"
#include "UdpSocket.h"

namespace swsim {

class RollcallService : public Service {
public:
    RollcallService(ServiceContext &context, Switch &sw);
    bool start(std::string *error) override;

    // Answers one query of the client at client:clientPort; the number of datagrams sent
    // (0 when the switch keeps quiet).
    int answer(Address client, int clientPort, int32_t instance);

private:
    // How this switch's answers differ from the correct one.
    struct Bent {
        bool silent = false;
        int32_t type = 1;
        int32_t instanceOffset = 0;
        int length = 8;
        int repeats = 1;
        bool ignoresAcks = false;
        bool otherPort = false;
    };

    void received(const std::string &data, size_t size, Address from, int fromPort);
    static Bent bentBy(const FaultList &faults);

    ServiceContext &context_;
    Switch &sw_;
    Bent bent_;
    UdpSocket socket_;
    UdpSocket otherPort_;  // the wrong-port fault answers from here
    std::unordered_map<uint64_t, int32_t> acknowledged_;  // client endpoint -> instance
};

}  // namespace swsim

#endif
