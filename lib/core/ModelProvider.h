#pragma once
#include <map>
#include <memory>
#include <mutex>

#include "Model.h"
#include "ModelType.h"

// Creates each model lazily, once, and hands it out by type. At shut-down it
// uninitialises the models in descending type order and creates no more.
class ModelProvider {
public:
    std::shared_ptr<Model> getModel(ModelType type);
    void uninitAllModels();

private:
    std::shared_ptr<Model> createModel(ModelType type);

    std::recursive_mutex m_mutex;
    std::map<ModelType, std::shared_ptr<Model>> m_models;
    bool m_uninited = false;
};
