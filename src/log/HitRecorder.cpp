#include "log/HitRecorder.h"

#include <cmath>

#include "platform/AppendLog.h"
#include "platform/Framebuffer.h"
#include "support/Message.h"

namespace hitlog {

namespace {

// The run's recorder; nullptr when the run has no log.
Recorder* LogOf(core::Context& ctx) { return core::AttachedAs<Recorder>(ctx.hitLog); }

Stamp StampNow(core::Context& ctx) { return {ctx.io.clock.Now(), ctx.io.clock.Monotonic()}; }

// What the receiver is on: the last frequency and mode sent.
Tuning Tuned(const core::WorkingState& st) { return {st.lastSentFrequency, st.lastSentMode}; }

Kind KindNow(const core::WorkingState& st) {
    if (st.priorityCheck == 1) return Kind::Priority;
    return st.scanOn == core::kOn ? Kind::Scan : Kind::Monitor;
}

// The message as any other, from beside the pass's drawing.
void Tell(core::Context& ctx, const std::string& message = "HIT LOG NOT WRITTEN") {
    support::ShowMessageAside(ctx, message);
}

void HandOn(core::Context& ctx, const Hit& hit, bool showMessage) {
    Recorder& log = *LogOf(ctx);
    if (!log.Closed(hit) && showMessage && log.TakeMessage()) Tell(ctx);
}

// The hit that waited for the end of a hold goes on to the other listeners
// and the log.
void HandOnHeld(core::Context& ctx, bool showMessage = true) {
    Recorder& log = *LogOf(ctx);
    if (!log.held) return;
    HitEvent event = std::move(*log.held);
    log.held.reset();
    if (!log.CloseOthers(event) && showMessage && log.TakeMessage()) Tell(ctx);
}

void Written(core::Context& ctx, const std::optional<Hit>& hit, bool showMessage = true) {
    if (!hit) return;
    Recorder& log = *LogOf(ctx);
    HandOnHeld(ctx, showMessage);
    if (log.holding) {
        log.held = log.CloseTimely(*hit);
        return;
    }
    HandOn(ctx, *hit, showMessage);
}

// The listeners' lines wait for the end of a pass, where no wait is under way.
void TellListeners(core::Context& ctx) {
    if (auto message = LogOf(ctx)->TakeListenerMessage()) Tell(ctx, *message);
}

}  // namespace

Recorder::Recorder(std::string path, std::string receiver)
    : path_(std::move(path)), receiver_(std::move(receiver)) {}

bool Recorder::Opened(const Hit& hit) {
    HitEvent event{HitPhase::Open, hit, receiver_};
    events_.Publish(event);
    return true;
}

bool Recorder::Closed(const Hit& hit) {
    HitEvent event{HitPhase::Close, hit, receiver_};
    events_.Publish(event);
    return path_.empty() || Write(event.hit);
}

HitEvent Recorder::CloseTimely(const Hit& hit) {
    HitEvent event{HitPhase::Close, hit, receiver_};
    events_.Publish(event, Listeners::Timely);
    return event;
}

bool Recorder::CloseOthers(HitEvent& event) {
    events_.Publish(event, Listeners::Others);
    return path_.empty() || Write(event.hit);
}

void Recorder::State(const PanelState& state) {
    if (toldState_ && *toldState_ == state) return;
    toldState_ = state;
    events_.State(state, receiver_);
}

bool Recorder::Write(const Hit& hit) {
    auto result = platform::AppendLogLine(path_, kHeader, FormatRow(hit, receiver_));
    // A log begun before the audio column goes on with its eleven fields.
    if (result.outcome == platform::AppendOutcome::Foreign)
        result = platform::AppendLogLine(path_, kElevenHeader, FormatRow(hit, receiver_, false));
    if (result.outcome == platform::AppendOutcome::Written) return true;
    failed_ = true;
    lastError_ = result.error;
    return false;
}

bool Recorder::TakeMessage() {
    if (!failed_ || told_) return false;
    told_ = true;
    return true;
}

void NoteBusyLine(core::Context& ctx, bool busy, std::optional<Kind> kind) {
    Recorder* log = LogOf(ctx);
    if (log == nullptr) return;
    auto& st = ctx.st;
    HitTracker& tracker = log->Tracker();
    // A quiet reading with nothing open, the common case, costs no clock read.
    if (!busy && !tracker.IsOpen()) return;
    Reading reading;
    reading.busy = busy;
    reading.tuning = Tuned(st);
    if (busy && tracker.IsOpenOn(reading.tuning)) return;  // the same hit goes on
    reading.at = StampNow(ctx);
    reading.name = ShownName(st.shownName);
    reading.group = ShownGroup(st.shownGroup);
    reading.kind = kind.value_or(KindNow(st));
    Written(ctx, tracker.Read(reading));
    if (const Hit* opened = tracker.Open()) {
        HandOnHeld(ctx);
        log->Opened(*opened);
    }
}

void NoteLevel(core::Context& ctx, const platform::ReceiverLink& link, float reading) {
    Recorder* log = LogOf(ctx);
    if (log == nullptr || !log->Tracker().IsOpen()) return;
    log->Tracker().Level(link.LevelOnScale(reading));
}

void NoteRetune(core::Context& ctx) {
    Recorder* log = LogOf(ctx);
    if (log == nullptr || !log->Tracker().IsOpen()) return;
    Written(ctx, log->Tracker().Retune(StampNow(ctx), {ctx.st.frequency, ctx.st.mode}));
}

void NoteState(core::Context& ctx) {
    Recorder* log = LogOf(ctx);
    if (log == nullptr) return;
    const auto& st = ctx.st;
    PanelState state;
    state.frequencyHz = FrequencyHz({st.frequency, st.mode});
    state.mode = st.mode;
    state.scanning = st.scanOn == core::kOn;
    state.connected = !ctx.receiverLost;
    log->State(state);
    TellListeners(ctx);
}

void CloseOpenHit(core::Context& ctx, bool showMessage) {
    Recorder* log = LogOf(ctx);
    if (log == nullptr) return;
    // The run or the panel ends: nothing waits for a hold any more.
    log->holding = false;
    HandOnHeld(ctx, showMessage);
    if (!log->Tracker().IsOpen()) return;
    Written(ctx, log->Tracker().Close(StampNow(ctx)), showMessage);
}

BusyStageHold::BusyStageHold(core::Context& ctx) : ctx_(ctx) {
    if (Recorder* log = LogOf(ctx_)) log->holding = true;
}

// Leaving without Release (a quit thrown from the hold): what waits is
// handed on by the quit's CloseOpenHit, not here, where a message's wait
// could throw again.
BusyStageHold::~BusyStageHold() {
    if (Recorder* log = LogOf(ctx_)) log->holding = false;
}

void BusyStageHold::Release() {
    Recorder* log = LogOf(ctx_);
    if (log == nullptr || !log->holding) return;
    log->holding = false;
    HandOnHeld(ctx_);
}

void NameFind(core::Context& ctx, float frequency, const std::string& name, const std::string& group) {
    Recorder* log = LogOf(ctx);
    if (log == nullptr) return;
    if (log->held) {
        if (log->held->hit.tuning.frequency == frequency) {
            log->held->hit.name = ShownName(name);
            log->held->hit.group = ShownGroup(group);
        }
        return;
    }
    const Hit* open = log->Tracker().Open();
    if (open != nullptr && open->tuning.frequency == frequency)
        log->Tracker().Name(ShownName(name), ShownGroup(group));
}

}  // namespace hitlog
