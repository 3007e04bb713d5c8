#include "Followers.h"

#include <algorithm>
#include <exception>

namespace varnel {

struct TFollowers::State {
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<const std::function<void()>> callback;
    };
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
    bool alive = true;

    bool Holds(std::uint64_t id) const
    {
        return std::any_of(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    }
};

TFollowers::TSubscription::TSubscription(TSubscription&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_)
{
    other.id_ = 0;
}

TFollowers::TSubscription& TFollowers::TSubscription::operator=(TSubscription&& other) noexcept
{
    if (this != &other) {
        Cancel();
        state_ = std::move(other.state_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

bool TFollowers::TSubscription::Active() const
{
    const std::shared_ptr<State> state = state_.lock();
    return state && state->alive && state->Holds(id_);
}

void TFollowers::TSubscription::Cancel() noexcept
{
    if (const std::shared_ptr<State> state = state_.lock())
        std::erase_if(state->entries, [this](const State::Entry& e) { return e.id == id_; });
    state_.reset();
    id_ = 0;
}

TFollowers::~TFollowers()
{
    if (state_) {
        // A Notify running further up the stack holds the state: it must see that we are gone.
        state_->alive = false;
        state_->entries.clear();
    }
}

TFollowers::TSubscription TFollowers::Add(std::function<void()> callback)
{
    if (!state_)
        state_ = std::make_shared<State>();
    const std::uint64_t id = state_->nextId++;
    state_->entries.push_back({id, std::make_shared<const std::function<void()>>(std::move(callback))});
    return TSubscription(state_, id);
}

void TFollowers::NotifyAll()
{
    // A snapshot, since callbacks may change the list; each is checked before its call. The local
    // shared_ptr keeps the state readable even if a callback destroys this object.
    const std::shared_ptr<State> state = state_;
    const std::vector<State::Entry> snapshot = state->entries;
    std::exception_ptr error;
    for (const State::Entry& entry : snapshot) {
        if (!state->alive)
            break;
        if (!state->Holds(entry.id))
            continue;
        try {
            (*entry.callback)();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

}  // namespace varnel
