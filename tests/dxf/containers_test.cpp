// Guards the containers: one entity list per class on a layer, colours taken
// from the layer, layer creation by exact name, merging drawings (reverse
// order, inserts bound to the target's blocks) and the tree listing.
#include <gtest/gtest.h>

#include "dxf/DXF_structs.h"
#include "tests/dxf/dxf_test_support.h"

namespace {

using dxf::Point3D;
// The unit z direction, passed as the first argument to the Circle_ and Insert_ constructors
// below.
constexpr Point3D kZ{0, 0, 1};

// A unit-long line upright at x, from (x, 0, 0) to (x, 1, 0); the default colour 256 takes the
// layer's colour, as the colour test shows.
std::unique_ptr<dxf::Line_> line(double x, int32_t colour = 256) {
    return std::make_unique<dxf::Line_>(Point3D{x, 0, 0}, Point3D{x, 1, 0}, colour);
}

// Lists' class names in index order, so the comparisons also check the order of the lists.
std::vector<std::string> listNames(const dxf::DXF_Layer& layer) {
    std::vector<std::string> names;
    for (int i = 0; i < layer.ListCount(); ++i) names.push_back(layer.listName(i));
    return names;
}

// The second line joins the existing Line_ list, so two lines and a circle give two lists, with
// Line_ first because it came first.
TEST(DxfLayer, KeepsOneListPerClassInOrderOfFirstAppearance) {
    dxf::DXF_Layer layer("A");
    layer.AddEntity(line(1));
    layer.AddEntity(std::make_unique<dxf::Circle_>(kZ, Point3D{0, 0, 0}, 1, 1));
    layer.AddEntity(line(2));
    EXPECT_EQ(listNames(layer), (std::vector<std::string>{"Line_", "Circle_"}));
    EXPECT_EQ(layer.list(0)->size(), 2u);
    EXPECT_EQ(layer.list(0)->layer(), &layer);
    EXPECT_EQ(layer.FindList("line_"), layer.list(0));  // letter case ignored
    EXPECT_EQ(layer.FindList("Arc_"), nullptr);
}

// Entity colours 256 and 0 both draw with layer colour 1 (0x0000FF), while 7 draws as itself. A
// negative layer number still draws: -3 gives 0x00FF00, the pen an entity of colour 3 gets in the
// last test.
TEST(DxfLayer, ByLayerAndByBlockTakeTheLayerColour) {
    struct Row {
        int32_t layerColour, entityColour;
        dxf::Colour drawn;
    } rows[] = {
        {1, 256, 0x0000FF}, {1, 0, 0x0000FF}, {1, 7, 0x000000}, {-3, 256, 0x00FF00},  // layer off keeps its colour
    };
    for (const auto& r : rows) {
        dxf::DXF_Layer layer("L");
        layer.setColourNumber(r.layerColour);
        layer.AddEntity(line(0, r.entityColour));
        dxftest::Scene s;
        s.draw(*layer.list(0)->entity(0));
        ASSERT_EQ(s.canvas.pens.size(), 2u);
        EXPECT_EQ(s.canvas.pens[0], r.drawn) << r.layerColour << "/" << r.entityColour;
    }
}

// Layer names compare with letter case, so "A" and "a" are two layers. A repeated name throws when
// the second argument is false and returns the existing layer when it is true.
TEST(DxfObject, CreatesLayersByExactName) {
    dxf::DXF_Object drawing("x.dxf");
    dxf::DXF_Layer* upper = drawing.CreateLayer("A", false);
    dxf::DXF_Layer* lower = drawing.CreateLayer("a", false);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(drawing.layerCount(), 2u);
    try {
        drawing.CreateLayer("a", false);
        ADD_FAILURE() << "a second layer of one name";
    } catch (const dxf::DXF_exception& e) {
        EXPECT_STREQ(e.what(), "Attempted to create layer with existing name");
    }
    EXPECT_EQ(drawing.CreateLayer("a", true), lower);
    EXPECT_EQ(drawing.LayerByName("A"), upper);
    // LayerByName creates a missing layer and appends it, here at index 2.
    dxf::DXF_Layer* made = drawing.LayerByName("B");
    ASSERT_EQ(drawing.layerCount(), 3u);
    EXPECT_EQ(made, drawing.layer(2));
}

// Merging creates target layer "0" at index 1 with colour 0, not the source's 1. It moves the
// lines so their order flips (x = 2 before x = 1) and empties the source's lists.
TEST(DxfObject, MergeMovesEntitiesInReverseAndBindsInsertsToTheTargetsBlocks) {
    dxf::DXF_Object target("target.dxf");
    target.LayerByName("X")->AddEntity(line(100));

    auto other = std::make_unique<dxf::DXF_Object>("other.dxf");
    dxf::DXF_Layer* zero = other->LayerByName("0");
    zero->setColourNumber(1);
    zero->AddEntity(line(1));
    zero->AddEntity(line(2));
    auto block = std::make_unique<dxf::Block_>("B", Point3D{0, 0, 0});
    block->Add(line(5));
    zero->AddEntity(std::move(block));
    auto insert = std::make_unique<dxf::Insert_>(kZ, Point3D{0, 0, 0}, Point3D{1, 1, 1}, 0, 1,
                                                 std::vector<std::unique_ptr<dxf::Attrib_>>{}, "B");
    // The insert starts bound to the source's Block_ list, so the merge must rebind it to the
    // target's blocks.
    insert->SetBlockList(zero->FindList("Block_"));
    dxf::Insert_* insertPtr = insert.get();
    zero->AddEntity(std::move(insert));

    target.Merge(*other);
    ASSERT_EQ(target.layerCount(), 2u);
    dxf::DXF_Layer* merged = target.layer(1);
    EXPECT_EQ(merged->name(), "0");
    EXPECT_EQ(merged->colourNumber(), 0);  // a layer the merge makes keeps colour 0
    dxf::Entity_List* lines = merged->FindList("Line_");
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_DOUBLE_EQ(static_cast<dxf::Line_*>(lines->entity(0))->point().x, 2.0);
    EXPECT_DOUBLE_EQ(static_cast<dxf::Line_*>(lines->entity(1))->point().x, 1.0);
    EXPECT_EQ(other->layer(0)->FindList("Line_")->size(), 0u);  // emptied, not freed
    // Freeing the source before drawing means the insert's block must come from the target. The
    // drawn ops show the block's line from (5, 0) to (5, 1) with y negated on the canvas.
    other.reset();
    // The insert now lives in the target and still draws its block.
    ASSERT_EQ(merged->FindList("Insert_")->entity(0), insertPtr);
    dxftest::Scene s;
    insertPtr->Draw(s.context(), nullptr);
    EXPECT_EQ(s.canvas.ops, (std::vector<std::string>{"moveTo (5,0)", "lineTo (5,-1)"}));
    EXPECT_EQ(merged->FindList("Block_")->FindBlockByName("B"), insertPtr->block());
}

// The tree lists the file name, then each layer indented two spaces with no list, then its lists
// indented four.
TEST(DxfObject, ListsItsTree) {
    dxf::DXF_Object drawing("part.dxf");
    drawing.LayerByName("0")->AddEntity(line(1));
    std::vector<dxf::TreeLine> tree;
    drawing.ListTree(tree);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].text, "part.dxf");
    EXPECT_EQ(tree[1].text, "  0");
    EXPECT_EQ(tree[1].layer, drawing.layer(0));
    EXPECT_EQ(tree[1].list, nullptr);
    EXPECT_EQ(tree[2].text, "    Line_");
    EXPECT_EQ(tree[2].list, drawing.layer(0)->list(0));
}

// SetTempColour overrides every entity in the list; RestoreColour gives each its own colour back
// (1 gives 0x0000FF, 3 gives 0x00FF00).
TEST(DxfObject, ListsHighlightEveryEntity) {
    dxf::DXF_Object drawing("part.dxf");
    dxf::DXF_Layer* layer = drawing.LayerByName("0");
    layer->AddEntity(line(1, 1));
    layer->AddEntity(line(2, 3));
    dxf::Entity_List* list = layer->list(0);
    list->SetTempColour(0xFF00FF);
    EXPECT_EQ(list->entity(1)->colour(), 0xFF00FFu);
    list->RestoreColour();
    EXPECT_EQ(list->entity(0)->colour(), 0x0000FFu);
    EXPECT_EQ(list->entity(1)->colour(), 0x00FF00u);
    // Both extents start at the origin; lines at x = 1 and 2 spanning y 0..1 widen max to (2, 1,
    // 0).
    Point3D max{0, 0, 0}, min{0, 0, 0};
    layer->WidenExtents(max, min);
    EXPECT_TRUE(dxf::PointsEqual(max, {2, 1, 0}));
}

}  // namespace
