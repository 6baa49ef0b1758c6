#pragma once
// Classes by name, for the objects that an interface file describes.
//
// A class joins the registry with a factory and, for each outlet an interface file may connect,
// a setter. Registration is static: a class's source file holds an NSClassRegistration.

#include "Foundation/NSObject.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

using NSClassFactory = std::function<std::shared_ptr<NSObject>()>;
using NSOutletSetter = std::function<void(NSObject& object, const std::shared_ptr<NSObject>& value)>;

/// A new object of the named class (alloc and init), or null for a class nobody registered.
std::shared_ptr<NSObject> NSCreateObjectOfClassNamed(const std::string& className);
bool NSClassIsRegistered(const std::string& className);
/// Connects an outlet through the class's setter; false when the class has no such outlet.
bool NSSetOutlet(const std::string& className, NSObject& object, const std::string& outlet,
                 const std::shared_ptr<NSObject>& value);

struct NSClassRegistration {
    NSClassRegistration(const std::string& className, NSClassFactory factory,
                        std::initializer_list<std::pair<std::string, NSOutletSetter>> outlets = {});
};

/// The usual registration: a class made by make_shared, with typed outlet setters.
template <class T>
NSClassFactory NSMakeFactory()
{
    return [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); };
}

template <class T, class V>
std::pair<std::string, NSOutletSetter> NSOutlet(const std::string& name, void (T::*setter)(std::shared_ptr<V>))
{
    return {name, [setter](NSObject& object, const std::shared_ptr<NSObject>& value) {
                if (auto* target = dynamic_cast<T*>(&object))
                    (target->*setter)(std::dynamic_pointer_cast<V>(value));
            }};
}
