/*
 * Turns the receiver options into a link object and answers the list options, with build switches
 * deciding which branches are compiled. A backend the build lacks shows up at run time as a null
 * link with an error line, or as false from a list call, so callers need no switches of their own.
 * The links come back unopened; main opens them.
 */
#include "app/Receivers.h"

#include "platform/net/NetLink.h"
#ifdef MOK_HAVE_HAMLIB
#include "platform/hamlib/HamlibLink.h"
#endif
#ifdef MOK_HAVE_SOAPY
#include "platform/sdr/SoapySource.h"
#endif

namespace app {

std::unique_ptr<platform::ReceiverLink> MakeRigLink(const Options& o, platform::WaitPump pump,
                                                    std::string& error) {
    // net stands outside the switches. Any name the branches do not take falls through to the
    // Hamlib message, so callers pass only net or hamlib.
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

std::unique_ptr<platform::ReceiverLink> MakeSdrLink(const Options& o, platform::WaitPump pump,
                                                    sdr::SdrLink*& sdrLink, std::string& error) {
#ifdef MOK_HAVE_SDR
    error.clear();
    // A copy, because squelch, settle and time limit come from the rig options and replace what
    // o.sdr held.
    sdr::SdrOptions options = o.sdr;
    options.squelchDb = o.rig.squelch;
    options.settle = o.rig.settle;
    options.timeLimit = o.rig.timeLimit;
    auto link = std::make_unique<sdr::SdrLink>(options, std::move(pump));
    // Does not own the link: valid only while the returned pointer lives.
    sdrLink = link.get();
    return link;
#else
    (void)o;
    (void)pump;
    sdrLink = nullptr;
    error = "--receiver sdr: this build has no SDR support (FFTW was missing)";
    return nullptr;
#endif
}

bool ListSdr(std::ostream& out) {
#ifdef MOK_HAVE_SOAPY
    sdr::ListSoapyDevices(out);
    return true;
#else
    (void)out;
    return false;
#endif
}

std::string BuildLacks() {
    std::string lacks;
#ifndef MOK_HAVE_HAMLIB
    lacks += "This build has no Hamlib: --receiver hamlib and --list-rigs do not work.\n";
#endif
#ifndef MOK_HAVE_SDR
    lacks += "This build has no SDR support (FFTW): --receiver sdr does not work.\n";
#endif
#ifndef MOK_HAVE_SOAPY
    lacks += "This build has no SoapySDR: --source soapy: and --list-sdr do not work.\n";
#endif
    return lacks;
}

}  // namespace app
