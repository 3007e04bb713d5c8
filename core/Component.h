#pragma once
// The roots of the class tree.
//
// TObject is what an event names as its sender. A TComponent may have an owner, another
// component that destroys it: owned components are destroyed with their owner, the newest
// first, and a component destroyed earlier leaves its owner's list by itself.

#include "CoreExport.h"

#include <functional>
#include <string>
#include <vector>

namespace varnel {

class TAliveGuard;

// What an event names as its sender. Not copyable: handlers and guards refer to it by address.
class VARNEL_CORE_EXPORT TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    // Tells every TAliveGuard on this object that it is gone.
    virtual ~TObject();

protected:
    // Whether one of this object's own calls that hands control to an event handler is still
    // running (it holds a TAliveGuard); a destructor then leaves alone what that call goes on using.
    bool InOwnCall() const { return guards_ != nullptr; }

private:
    friend class TAliveGuard;
    TAliveGuard* guards_ = nullptr;
};

// Held on the stack by a method that calls out to an event handler, which may destroy the object:
// afterwards Alive() says whether the method may go on. Guards nest; each costs two stores.
class VARNEL_CORE_EXPORT TAliveGuard {
public:
// GCC 12 takes the guard's address, stored in the object, for a pointer that outlives the guard:
// it cannot see that the destructor takes it back, or that the object is gone where it does not.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    // Watches object until the guard goes out of scope.
    explicit TAliveGuard(TObject& object) : object_(&object), next_(object.guards_) { object.guards_ = this; }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
    ~TAliveGuard()
    {
        if (object_)
            object_->guards_ = next_;
    }
    TAliveGuard(const TAliveGuard&) = delete;
    TAliveGuard& operator=(const TAliveGuard&) = delete;

    // False once the object has been destroyed: the method must then return without touching it.
    bool Alive() const { return object_ != nullptr; }
    explicit operator bool() const { return Alive(); }

private:
    friend class TObject;
    TObject* object_;
    TAliveGuard* next_;
};

// An event handler; called with the object that raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;

// The step of the class tree between TObject and TComponent; it adds nothing.
class TPersistent : public TObject {};

// An object that may belong to an owner, another component, which then destroys it.
class VARNEL_CORE_EXPORT TComponent : public TPersistent {
public:
    // The owner, if any, takes ownership: create owned components with new.
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    // The component that destroys this one, or null.
    TComponent* Owner() const { return owner_; }
    // What messages call the component ("Control 'View' cannot be its own parent") and the file
    // name a picture menu suggests for it; empty by default.
    const std::string& Name() const { return name_; }
    void SetName(std::string value) { name_ = std::move(value); }

    // True while the component is shown in a form designer rather than running.
    bool Designing() const { return designing_; }
    virtual void SetDesigning(bool value) { designing_ = value; }

protected:
    // Destroys the owned components now, newest first, as the destructor would; for a derived
    // class whose own teardown is cheaper with them gone.
    void DestroyOwned();

private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
    std::string name_;
    bool designing_ = false;
};

}  // namespace varnel
