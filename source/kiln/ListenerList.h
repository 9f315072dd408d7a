#pragma once

#include <algorithm>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace kiln
{
namespace detail
{
// A callable run on each listener; member-function pointers take the method form of call instead.
template <typename C, typename L>
concept ListenerCallback = std::is_invocable_v<C&, L&> && !std::is_member_function_pointer_v<std::decay_t<C>>;
} // namespace detail

// The observers of one model object. Listeners only ever run on the message thread: a call made there
// (or by a thread holding the message-manager lock) reaches every listener before it returns, in the
// order they were added; a call from any other thread is queued and replayed later on the message
// thread, first in, first out.
//
// juce::ListenerList is not used for the array: it iterates last-to-first, and we promise callers
// registration order.
template <typename L>
class ListenerList : private juce::AsyncUpdater
{
public:
    ListenerList() = default;

    ~ListenerList() override
    {
        // Queued deliveries die unrun; then the update is cancelled so no replay can reach a dead list.
        {
            const juce::SpinLock::ScopedLockType lock (pendingLock);
            pending.clear();
        }
        cancelPendingUpdate();

        for (auto* scope = activeScopes; scope != nullptr; scope = scope->outer)
            scope->alive = false;

        listeners.clear();
    }

    // Message thread only. Null and duplicate listeners are ignored.
    void add (L* listener)
    {
        jassert (isMessageThread());

        if (listener == nullptr || contains (listener))
            return;

        // Appended past every running delivery's end, so it is first called by the next delivery.
        listeners.push_back (listener);
    }

    // Message thread only. A listener removed during a delivery is not called after its removal.
    void remove (L* listener)
    {
        jassert (isMessageThread());

        const auto found = std::find (listeners.begin(), listeners.end(), listener);
        if (found == listeners.end())
            return;

        const auto index = (int)(found - listeners.begin());
        listeners.erase (found);

        for (auto* scope = activeScopes; scope != nullptr; scope = scope->outer)
        {
            if (index < scope->next)
                --scope->next;
            if (index < scope->end)
                --scope->end;
        }
    }

    int size() const noexcept { return (int)listeners.size(); }
    bool isEmpty() const noexcept { return listeners.empty(); }

    bool contains (L* listener) const noexcept
    {
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    // Calls a listener method with the given arguments. When queued, the arguments are copied as the
    // method's parameter types, so the listeners see the values of the moment of the call.
    template <typename... Params, typename... Args>
    void call (void (L::*method) (Params...), Args&&... args)
    {
        static_assert (sizeof...(Params) == sizeof...(Args),
                       "wrong number of arguments for the listener method");

        if (isMessageThread())
        {
            deliver ([&] (L& l) { (l.*method) (args...); });
            return;
        }

        enqueue (
            [this, method,
             values = std::tuple<std::decay_t<Params>...> (std::forward<Args> (args)...)]() mutable
            { std::apply ([&] (auto&... v) { deliver ([&] (L& l) { (l.*method) (v...); }); }, values); });
    }

    // Runs a callable on every listener. When queued, the callable is copied with all it captured.
    template <detail::ListenerCallback<L> Callback>
    void call (Callback&& callback)
    {
        if (isMessageThread())
        {
            deliver (callback);
            return;
        }

        enqueue ([this, cb = std::decay_t<Callback> (std::forward<Callback> (callback))]() mutable
                 { deliver (cb); });
    }

private:
    // One running delivery or replay, living on the caller's stack. Removals shift the indices of every
    // running delivery; destruction of the list marks them all dead so they stop without touching it.
    struct Scope
    {
        int next = 0;
        int end = 0;
        bool alive = true;
        Scope* outer = nullptr;
    };

    struct ScopeRegistration
    {
        ScopeRegistration (ListenerList& l, Scope& s) : list (l), scope (s)
        {
            scope.outer = list.activeScopes;
            list.activeScopes = &scope;
        }

        ~ScopeRegistration()
        {
            if (scope.alive)
                list.activeScopes = scope.outer;
        }

        ListenerList& list;
        Scope& scope;
    };

    static bool isMessageThread() noexcept
    {
        return juce::MessageManager::existsAndIsCurrentThread() ||
               juce::MessageManager::existsAndIsLockedByCurrentThread();
    }

    template <typename Callback>
    void deliver (Callback&& callback)
    {
        Scope scope;
        scope.end = (int)listeners.size();
        const ScopeRegistration registration (*this, scope);

        while (scope.alive && scope.next < scope.end)
        {
            auto* listener = listeners[(size_t)scope.next++];
            callback (*listener);
        }
    }

    void enqueue (std::function<void()>&& delivery)
    {
        {
            const juce::SpinLock::ScopedLockType lock (pendingLock);
            pending.push_back (std::move (delivery));
        }
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        std::vector<std::function<void()>> batch;
        {
            const juce::SpinLock::ScopedLockType lock (pendingLock);
            batch.swap (pending);
        }

        // A listener may destroy the list mid-replay; the remaining deliveries then go unrun.
        Scope replay;
        const ScopeRegistration registration (*this, replay);

        for (auto& delivery : batch)
        {
            if (!replay.alive)
                break;
            delivery();
        }
    }

    std::vector<L*> listeners;
    Scope* activeScopes = nullptr;
    std::vector<std::function<void()>> pending;
    juce::SpinLock pendingLock;

    JUCE_DECLARE_NON_COPYABLE (ListenerList)
    JUCE_DECLARE_NON_MOVEABLE (ListenerList)
};
} // namespace kiln
