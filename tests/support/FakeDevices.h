#pragma once

// Audio and MIDI devices that stand in for the system's: an audio device type whose devices call back
// from a thread of their own while holding a lock of their own, as the ALSA driver does, and MIDI
// inputs that the standalone holder opens without a driver. Used by the tests and by the screenshot
// program.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "core/QVMidiManager.h"
#include "standalone/QVStandaloneHolder.h"

namespace tessellon::test
{
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    // Longer than any callback takes, even under a sanitizer on a loaded machine: a stop that waits
    // this long for the device's lock would wait for ever with a real driver.
    static constexpr auto deadlockTimeout = std::chrono::seconds (10);

    FakeAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName, bool failsToOpen)
        : juce::AudioIODevice (deviceName, deviceTypeName), fails (failsToOpen)
    {
    }

    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256 }; }
    int getDefaultBufferSize() override { return 128; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSize) override
    {
        close();

        if (fails)
        {
            error = "The device is busy";
            return error;
        }

        error.clear();
        rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
        activeOutputs = outputChannels;
        shared = std::make_shared<Shared>();
        shared->blockSize = blockSize;
        shared->numOutputs = juce::jmax (1, outputChannels.countNumberOfSetBits());
        thread = std::thread ([state = shared] { run (*state); });
        opened = true;
        return {};
    }

    void close() override
    {
        stop();

        if (thread.joinable())
        {
            shared->exit = true;

            // A thread stuck in a deadlock is left to finish on its own; its state goes with it.
            if (shared->deadlocked)
                thread.detach();
            else
                thread.join();
        }

        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (!opened || callback == nullptr)
            return;

        callback->audioDeviceAboutToStart (this);
        std::lock_guard<std::mutex> lock (shared->lock);
        shared->callback = callback;
    }

    // As the driver does: takes its own lock to take the callback away. It first lets the thread begin
    // one more round, so that the thread is inside its lock when this asks for it.
    void stop() override
    {
        if (shared == nullptr || shared->callback == nullptr)
            return;

        shared->waitForNextRound();

        juce::AudioIODeviceCallback* old = nullptr;

        if (shared->lockWithin (deadlockTimeout))
        {
            old = shared->callback.exchange (nullptr);
            shared->lock.unlock();
        }
        else
        {
            shared->deadlocked = true;
            ++deadlocks();
            old = shared->callback.exchange (nullptr);
        }

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return shared != nullptr && shared->callback != nullptr; }
    juce::String getLastError() override { return error; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // How many stops of any fake device found the device's lock held for good: each one would have
    // hung with a real driver.
    static std::atomic<int>& deadlocks()
    {
        static std::atomic<int> count{ 0 };
        return count;
    }

private:
    struct Shared
    {
        std::mutex lock;
        std::atomic<juce::AudioIODeviceCallback*> callback{ nullptr };
        std::atomic<bool> exit{ false };
        std::atomic<bool> deadlocked{ false };
        std::mutex roundsLock;
        std::condition_variable roundsChanged;
        long rounds = 0;
        int blockSize = 128;
        int numOutputs = 2;

        // Polls rather than waiting on a timed lock, which the thread checker cannot follow.
        bool lockWithin (std::chrono::steady_clock::duration timeout)
        {
            const auto deadline = std::chrono::steady_clock::now() + timeout;

            while (!lock.try_lock())
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;

                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }

            return true;
        }

        void waitForNextRound()
        {
            std::unique_lock<std::mutex> guard (roundsLock);
            const auto seen = rounds;
            roundsChanged.wait_for (guard, deadlockTimeout, [&] { return rounds != seen || exit; });
        }
    };

    // The driver's loop: wait for the hardware, then call back holding the device's own lock.
    static void run (Shared& state)
    {
        juce::AudioBuffer<float> buffer (state.numOutputs, state.blockSize);

        while (!state.exit)
        {
            {
                std::lock_guard<std::mutex> lock (state.lock);

                {
                    std::lock_guard<std::mutex> guard (state.roundsLock);
                    ++state.rounds;
                }
                state.roundsChanged.notify_all();

                if (auto* callback = state.callback.load())
                    callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(),
                                                                buffer.getNumChannels(),
                                                                buffer.getNumSamples(), {});
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    const bool fails;
    bool opened = false;
    juce::String error;
    double rate = 44100.0;
    int blockSize = 128;
    juce::BigInteger activeOutputs;
    std::shared_ptr<Shared> shared;
    std::thread thread;
};

// A device type with a fixed list of output devices; the devices named as failing do not open.
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (const juce::String& name, juce::StringArray outputs, juce::StringArray failing = {})
        : juce::AudioIODeviceType (name), outputNames (std::move (outputs)),
          failingNames (std::move (failing))
    {
    }

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : outputNames;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? outputNames.indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (!outputNames.contains (outputName))
            return nullptr;

        return new FakeAudioDevice (outputName, getTypeName(), failingNames.contains (outputName));
    }

    int scans = 0;

private:
    juce::StringArray outputNames;
    juce::StringArray failingNames;
};

// The MIDI devices the MIDI manager lists, as the owner sets them.
struct FakeMidiDevices : QVMidiManager::DeviceSource
{
    juce::Array<juce::MidiDeviceInfo> getInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return outputs; }

    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
};

// The holder's devices: the given audio device types, and MIDI inputs that open whenever their
// identifier is not empty.
class FakeHolderDevices : public QVStandaloneHolder::Devices
{
public:
    using TypeMaker = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    explicit FakeHolderDevices (TypeMaker makeTypes) : typeMaker (std::move (makeTypes)) {}

    void createAudioDeviceTypes (juce::AudioDeviceManager&,
                                 juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        typeMaker (types);
    }

    bool enableMidiInput (juce::AudioDeviceManager&, const juce::String& identifier,
                          juce::MidiInputCallback&) override
    {
        ++enableCalls;
        if (identifier.isNotEmpty())
            enabled.insert (identifier);
        return identifier.isNotEmpty();
    }

    void disableMidiInput (juce::AudioDeviceManager&, const juce::String& identifier,
                           juce::MidiInputCallback&) override
    {
        enabled.erase (identifier);
    }

    bool isMidiInputEnabled (const juce::AudioDeviceManager&, const juce::String& identifier) const override
    {
        return enabled.count (identifier) > 0;
    }

    std::set<juce::String> enabled;
    int enableCalls = 0;

private:
    TypeMaker typeMaker;
};
} // namespace tessellon::test
