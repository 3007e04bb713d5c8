#pragma once
// TFollowers: callbacks that follow an object's changes beside its one event handler, which stays
// the program's. Views, links and sliders follow a viewer this way without taking its OnChange.
//
// Add gives a subscription; its callback runs at each Notify until the subscription is cancelled
// or destroyed. Either side may go first: a subscription that outlives its TFollowers is inert,
// and Active says which case holds. During Notify a callback may add or cancel subscriptions or
// destroy the object that owns the TFollowers: one cancelled or destroyed is not called again,
// one added is called from the next Notify on. A callback that throws does not keep the later ones
// from the change: each is called, then the first exception goes on to Notify's caller. Without
// subscriptions Notify costs one test.

#include "VarnelExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace varnel {

class VARNEL_EXPORT TFollowers {
    struct State;

public:
    // One callback's place among the followers, move-only: cancelling or destroying it ends its
    // calls. A default one follows nothing.
    class TSubscription {
    public:
        TSubscription() = default;
        // other's callback passes to this one, other then following nothing; the assignment
        // cancels this one's own first.
        TSubscription(TSubscription&& other) noexcept;
        TSubscription& operator=(TSubscription&& other) noexcept;
        ~TSubscription() { Cancel(); }

        // Whether the callback is still called: not cancelled, and its TFollowers alive.
        bool Active() const;
        // Ends the calls at once; the subscription then follows nothing.
        void Cancel() noexcept;

    private:
        friend class TFollowers;
        TSubscription(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    TFollowers() = default;
    TFollowers(const TFollowers&) = delete;
    TFollowers& operator=(const TFollowers&) = delete;
    ~TFollowers();

    // Subscribes callback: it runs at each Notify while the subscription lives.
    [[nodiscard]] TSubscription Add(std::function<void()> callback);
    // Calls every subscribed callback, oldest first.
    void Notify()
    {
        if (state_)
            NotifyAll();
    }

private:
    void NotifyAll();
    std::shared_ptr<State> state_;  // made by the first Add
};

}  // namespace varnel
