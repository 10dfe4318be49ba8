#pragma once
#include <functional>
#include <memory>

// Base of every model. A concrete model derives from QObject first and from
// Model second; the registry hands it out as std::shared_ptr<Model> and
// callers turn it into the class with std::static_pointer_cast.
class Model : public std::enable_shared_from_this<Model> {
public:
    virtual ~Model() = default;
    // Called once by the registry right after construction.
    virtual void init() = 0;
    // Called once by the registry at shut-down, in descending type order.
    virtual void uninit() = 0;
};
