#pragma once
// The root of the platform's reference-counted objects.
//
// Ownership is a std::shared_ptr; a reference that the object graph calls "not owned" (a delegate,
// an observer, a photo's source) is a std::weak_ptr. An object that must hand out references to
// itself (to become a delegate, to be a timer's target) reaches them through self().

#include <memory>

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    virtual ~NSObject() = default;

    /// A new owning reference to this object, typed as the caller knows it. Valid only once the
    /// object is owned by a shared_ptr (that is, after its factory has returned or from inside it
    /// once make_shared has run).
    template <class T = NSObject>
    std::shared_ptr<T> self()
    {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    template <class T = NSObject>
    std::weak_ptr<T> weakSelf()
    {
        return self<T>();
    }
};
