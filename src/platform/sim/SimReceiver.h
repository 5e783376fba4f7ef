// The simulated receiver: a SerialPort that decodes the frequency and mode
// blocks it is sent and acts on them, raises the ring indicator while tuned to
// an active station of its plan, and serves "minix" level bytes and a joystick
// reading from that station's level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/CommandBlock.h"
#include "platform/Platform.h"

namespace sim {

struct Station {
    float frequency = 0;   // 100 Hz units
    int level = 40;        // 0..63
    double onSeconds = 0;  // 0: always on
    double offSeconds = 0;
};

// Parse a stations file: one `frequency[,level[,onSeconds,offSeconds]]` a
// line, "#" comments and blank lines allowed. On a malformed line returns
// nothing and sets `error` to a text naming the line.
std::optional<std::vector<Station>> ParseStations(const std::string& text, std::string& error);

// A handful of stations inside the demo band so a demo shows activity.
std::vector<Station> DefaultStations();

class SimReceiver : public platform::SerialPort {
public:
    SimReceiver(platform::Clock& clock, std::vector<Station> stations);

    bool Open(bool readWrite) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    bool Write(const std::uint8_t* bytes, std::size_t count) override;
    std::optional<std::uint8_t> ReadByte(double timeoutSeconds) override;
    std::uint8_t ModemStatus() override;
    std::string Name() const override { return "simulated receiver"; }

    // The level the game port reads ("joy").
    int JoystickReading();

    // The first time after `seconds` (monotonic) at which the busy line or
    // the level can change while the tuning and the test hooks stay as they
    // are; infinity when never.
    double NextChange(double seconds) const override;

    // What the receiver is tuned to (from the last complete blocks).
    float TunedFrequency() const { return tunedFrequency_; }
    int TunedModeCode() const { return tunedModeCode_; }
    void SetStations(std::vector<Station> stations) { stations_ = std::move(stations); }

    // Test hooks: a fixed modem status, level byte or joystick reading;
    // std::nullopt returns to the simulation. A silent interface sends no byte.
    void ForceModemStatus(std::optional<std::uint8_t> status) { forcedStatus_ = status; }
    void ForceLevelByte(std::optional<std::uint8_t> byte) { forcedByte_ = byte; }
    void ForceJoystick(std::optional<int> reading) { forcedJoystick_ = reading; }
    void SetLevelInterfaceSilent(bool silent) { silent_ = silent; }

private:
    const Station* ActiveStation();

    platform::Clock& clock_;
    std::vector<Station> stations_;
    platform::blocks::BlockReader reader_;
    bool open_ = false;
    bool writable_ = false;  // opened for reading only (the level read)
    float tunedFrequency_ = 0;
    int tunedModeCode_ = 0;
    std::optional<std::uint8_t> forcedStatus_;
    std::optional<std::uint8_t> forcedByte_;
    std::optional<int> forcedJoystick_;
    bool silent_ = false;
};

// The game port of the simulation: joystick A follows the receiver's level.
class SimGamePort : public platform::GamePort {
public:
    explicit SimGamePort(SimReceiver& receiver) : receiver_(receiver) {}
    int JoystickX() override { return receiver_.JoystickReading(); }
    double NextChange(double seconds) const override { return receiver_.NextChange(seconds); }

private:
    SimReceiver& receiver_;
};

}  // namespace sim
