// The list of services every emulated switch runs. A new service is added here.
#include "FlashLoader.h"
#include "McuLoader.h"
#include "RollcallService.h"
#include "Service.h"
#include "TestPortService.h"
#include "WebService.h"

namespace swsim {

std::vector<std::unique_ptr<Service>> makeServices(ServiceContext &context, Switch &sw) {
    std::vector<std::unique_ptr<Service>> services;
    services.emplace_back(new TestPortService(context, sw));
    if (sw.family() == Family::kx) {
        services.emplace_back(new RollcallService(context, sw));
        services.emplace_back(new WebService(context, sw));
        services.push_back(makeFlashLoader(context, sw));
        services.push_back(makeMcuLoader(context, sw));
    }
    return services;
}

}  // namespace swsim
