// Entity lists, layers and the drawing object.
#include <strings.h>

#include "dxf/DXF_structs.h"

namespace dxf {

// ---- Entity_List --------------------------------------------------------------

void Entity_List::Add(std::unique_ptr<DXF_Entity> e) {
    // The index is only kept up to date while it is valid. try_emplace keeps the first block seen
    // under a name, so a later block with the same name never replaces it, just as in a full
    // rebuild.
    if (blockIndexValid_)
        if (Block_* b = e->AsBlock()) blockIndex_.try_emplace(b->name(), b);
    entities_.push_back(std::move(e));
}

// Returns null on an empty list, which ends the caller's take-all loops. Removing a block drops
// the whole index, because the map may still point at that block; it is rebuilt on the next
// lookup.
std::unique_ptr<DXF_Entity> Entity_List::TakeLast() {
    if (entities_.empty()) return nullptr;
    std::unique_ptr<DXF_Entity> e = std::move(entities_.back());
    entities_.pop_back();
    if (e->AsBlock()) blockIndexValid_ = false;
    return e;
}

// The index is rebuilt lazily from the entities in list order, so the first block with a given
// name wins. The rebuild writes index members from a const method.
Block_* Entity_List::FindBlockByName(const std::string& name) const {
    if (!blockIndexValid_) {
        blockIndex_.clear();
        for (const auto& e : entities_)
            if (Block_* b = e->AsBlock()) blockIndex_.try_emplace(b->name(), b);
        blockIndexValid_ = true;
    }
    const auto it = blockIndex_.find(name);
    return it == blockIndex_.end() ? nullptr : it->second;
}

void Entity_List::SetTempColour(Colour c) {
    for (auto& e : entities_) e->SetTempColour(c);
}

void Entity_List::RestoreColour() {
    for (auto& e : entities_) e->RestoreColour();
}

void Entity_List::Draw(const DrawContext& dc, const Matrix4* m) {
    for (auto& e : entities_) {
        // The stop flag is checked before each entity, so a stopped canvas ends drawing between
        // entities, never within one.
        if (dc.canvas.stopped()) return;
        e->Draw(dc, m);
    }
}

void Entity_List::WidenExtents(Point3D& extMax, Point3D& extMin) const {
    for (const auto& e : entities_) e->WidenExtents(extMax, extMin);
}

// ---- DXF_Layer ----------------------------------------------------------------

DXF_Layer::~DXF_Layer() {
    while (!lists_.empty()) lists_.pop_back();  // last list first
}

// The match is case-insensitive and needs equal lengths, so a name that is only a prefix of
// another does not match. The search is linear in the number of lists.
Entity_List* DXF_Layer::FindList(std::string_view name) const {
    for (const auto& l : lists_)
        if (l->name().size() == name.size() && ::strncasecmp(l->name().data(), name.data(), name.size()) == 0)
            return l.get();
    return nullptr;
}

Entity_List* DXF_Layer::FindOrCreateList(std::string_view name) {
    if (Entity_List* l = FindList(name)) return l;
    auto list = std::make_unique<Entity_List>(std::string(name));
    list->layer_ = this;
    lists_.push_back(std::move(list));
    return lists_.back().get();
}

bool DXF_Layer::AddEntity(std::unique_ptr<DXF_Entity> e) {
    const char* cls = e->ClassName();
    // The cache compares the ClassName pointers, not their text. A run of entities of one class
    // therefore skips the search by name.
    Entity_List* list = cls == lastClass_ ? lastList_ : FindOrCreateList(cls);
    lastClass_ = cls;
    lastList_ = list;
    // BYBLOCK and BYLAYER take the layer's colour.
    if (e->colourNumber() == 0 || e->colourNumber() == 256) e->SetColourIndex(colourNumber_);
    list->Add(std::move(e));
    return true;
}

void DXF_Layer::WidenExtents(Point3D& extMax, Point3D& extMin) const {
    for (const auto& l : lists_) l->WidenExtents(extMax, extMin);
}

// ---- DXF_Object ---------------------------------------------------------------

DXF_Object::DXF_Object(std::string fileName) : fileName_(std::move(fileName)) {}

// Each name maps to the position of its first layer. A later layer with the same name stays in
// layers_ but is never found by name.
DXF_Object::DXF_Object(std::string fileName, std::vector<std::unique_ptr<DXF_Layer>> layers, const Point3D& extMax,
                       const Point3D& extMin)
    : fileName_(std::move(fileName)), layers_(std::move(layers)), extMax_(extMax), extMin_(extMin) {
    for (size_t i = 0; i < layers_.size(); ++i) firstLayerByName_.try_emplace(layers_[i]->name(), i);
}

DXF_Object::~DXF_Object() {
    for (auto& l : layers_) l.reset();  // in order
}

// The stored positions stay correct because layers are only ever appended.
DXF_Layer* DXF_Object::CreateLayer(const std::string& name, bool existingAllowed) {
    const auto it = firstLayerByName_.find(name);
    if (it != firstLayerByName_.end()) {
        if (!existingAllowed) throw DXF_exception("Attempted to create layer with existing name");
        return layers_[it->second].get();
    }
    layers_.push_back(std::make_unique<DXF_Layer>(name));
    firstLayerByName_.emplace(name, layers_.size() - 1);
    return layers_.back().get();
}

DXF_Layer* DXF_Object::LayerByName(const std::string& name) { return CreateLayer(name, true); }

// Merging a drawing into itself would keep moving the last entity back onto the same list forever.
// Each source list ends up empty, and taking from the back reverses its order. Each Insert_ is
// pointed at this drawing's Block_ list on layer "0".
void DXF_Object::Merge(DXF_Object& other) {
    if (&other == this) return;
    Entity_List* blocks = LayerByName("0")->FindOrCreateList("Block_");
    for (size_t li = 0; li < other.layers_.size(); ++li) {
        DXF_Layer& from = *other.layers_[li];
        DXF_Layer* to = LayerByName(from.name());
        for (int i = 0; i < from.ListCount(); ++i) {
            Entity_List* source = from.list(i);
            Entity_List* target = to->FindOrCreateList(source->name());
            while (std::unique_ptr<DXF_Entity> e = source->TakeLast()) {
                // The Insert_ pointer is taken before the move, because e is null afterwards.
                auto* insert = dynamic_cast<Insert_*>(e.get());
                target->Add(std::move(e));
                if (insert) insert->SetBlockList(blocks);
            }
        }
    }
}

void DXF_Object::ListTree(std::vector<TreeLine>& lines) const {
    // The file line has no layer or list. A layer line has no list, and each list line is indented
    // under its layer.
    lines.push_back({fileName_, nullptr, nullptr});
    for (const auto& layer : layers_) {
        lines.push_back({"  " + layer->name(), layer.get(), nullptr});
        for (int i = 0; i < layer->ListCount(); ++i)
            lines.push_back({"    " + layer->listName(i), layer.get(), layer->list(i)});
    }
}

}  // namespace dxf
