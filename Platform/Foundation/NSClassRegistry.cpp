/*
 * Keeps one process-wide table from class name to factory and outlet setters; registrations fill
 * it, and creating objects and connecting outlets look names up in it.
 */
#include "Foundation/NSClassRegistry.h"

#include <map>

namespace {

struct ClassEntry {
    NSClassFactory factory;
    std::map<std::string, NSOutletSetter> outlets;
};

std::map<std::string, ClassEntry>& registry()
{
    // Built on the first call, so static registrations in other source files find it ready
    // whatever order they run in.
    static std::map<std::string, ClassEntry> classes;
    return classes;
}

} // namespace

NSClassRegistration::NSClassRegistration(const std::string& className, NSClassFactory factory,
                                         std::initializer_list<std::pair<std::string, NSOutletSetter>> outlets)
{
    // Registering a name again replaces its factory but keeps earlier outlets, overwriting those
    // of the same name.
    auto& entry = registry()[className];
    entry.factory = std::move(factory);
    for (const auto& [name, setter] : outlets)
        entry.outlets[name] = setter;
}

std::shared_ptr<NSObject> NSCreateObjectOfClassNamed(const std::string& className)
{
    auto it = registry().find(className);
    if (it == registry().end() || !it->second.factory)
        return nullptr;
    return it->second.factory();
}

bool NSClassIsRegistered(const std::string& className)
{
    return registry().count(className) > 0;
}

bool NSSetOutlet(const std::string& className, NSObject& object, const std::string& outlet,
                 const std::shared_ptr<NSObject>& value)
{
    auto it = registry().find(className);
    if (it == registry().end())
        return false;
    auto setter = it->second.outlets.find(outlet);
    if (setter == it->second.outlets.end())
        return false;
    // A setter made by NSOutlet does nothing for an object of another class, yet the result is
    // still true.
    setter->second(object, value);
    return true;
}
