#include "app/Receivers.h"

#include "platform/net/NetLink.h"
#ifdef MOK_HAVE_HAMLIB
#include "platform/hamlib/HamlibLink.h"
#endif

namespace app {

std::unique_ptr<platform::ReceiverLink> MakeRigLink(const Options& o, platform::WaitPump pump,
                                                    std::string& error) {
    if (o.receiver == "net") return std::make_unique<net::NetLink>(o.rig, std::move(pump));
#ifdef MOK_HAVE_HAMLIB
    if (o.receiver == "hamlib") return std::make_unique<hamlib::HamlibLink>(o.rig, std::move(pump));
#endif
    error = "--receiver " + o.receiver + ": this build has no Hamlib support";
    return nullptr;
}

bool ListRigs(std::ostream& out) {
#ifdef MOK_HAVE_HAMLIB
    hamlib::ListRigs(out);
    out << kDummyRigNote;
    return true;
#else
    (void)out;
    return false;
#endif
}

}  // namespace app
