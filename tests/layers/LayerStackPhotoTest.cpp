// A real effect through the whole stack: a photo under a chalk layer made by class name, rendered,
// saved as file text, loaded into a fresh stack and rendered again to the same picture.
#include "LayerTestSupport.h"
#include "MediaTestSupport.h"

#include "layers/ChalkEffect.h"
#include "tests/strokes/StrokesTestSupport.h"

namespace
{
/** The application's render scale for a picture. */
class ScaledListener : public RecordingListener
{
public:
    explicit ScaledListener(const SxImageRgbaBytes& picture)
    {
        // The longer side counts: a picture of 2048 by 1536 gives a scale of 2, one of 512 by 300
        // gives 0.5. The conversion to float comes before the division, which would otherwise drop
        // the fraction.
        scale = float(std::max(picture.width, picture.height)) / 1024.0f;
    }
};

struct PhotoStack
{
    ScaledListener listener;
    LayerManager manager;

    // The photo is only borrowed and has to outlive the stack. The listener is declared before the
    // manager, so it is still alive while the manager is destroyed.
    PhotoStack(SxImageRgbaBytes& photo) : listener(photo)
    {
        manager.listener = &listener;
        auto* imageLayer = new StaticImageLayer();
        imageLayer->picture = &photo;
        manager.appendLayer(imageLayer);
    }
};
} // namespace

TEST(LayerStackPhoto, AChalkStackSavedAndLoadedDrawsTheSamePicture)
{
    ImageRef photo = media_test::loadPhoto("citrus.jpg", media_test::samplePhotoSide);
    ASSERT_NE(photo, nullptr);

    // Starts from empty registries, so the class name can only lead to the prototype registered
    // next.
    clearLayerRegistries();
    ChalkEffect prototype;
    registerLayerPrototype(&prototype);
    FakeOwner owner;
    owner.source = photo.get();

    PhotoStack first(*photo);
    Layer* chalk = createLayerByClassName("ChalkEffect");
    ASSERT_NE(chalk, nullptr);
    chalk->layerCallback = &owner;
    first.manager.addLayer(chalk);
    first.manager.selectLayer(chalk, true);
    // The result is taken, so this picture stays valid and unchanged while the second stack
    // renders.
    ImageRef drawn(first.manager.renderStack(nullptr, false, true));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->width, photo->width);

    SxPropertySet saved;
    first.manager.saveLayerStack(saved, {});
    SxPropertySet reread;
    reread.restoreFromXml(*juce::parseXML(saved.createXml()->toString()));

    PhotoStack second(*photo);
    second.manager.loadLayerStack(reread, &owner, {}, true);
    ASSERT_EQ(second.manager.getNumLayers(), 2);
    EXPECT_EQ(layerClassName(*second.manager.getLayer(1)), "ChalkEffect");
    ImageRef redrawn(second.manager.renderStack(nullptr, false, true));
    ASSERT_NE(redrawn, nullptr);
    EXPECT_TRUE(redrawn->equals(*drawn)) << "the stored settings draw the same strokes";

    ImageRef onWhite(redrawn->clone());
    // Flattening works in place, so it is done on a clone that serves only the written file.
    onWhite->flattenOntoColour(0xffffffffu);
    writePicturePng(*onWhite, juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("stack_chalk_citrus.png"), false);
    // The prototype is a local of this test and must not stay registered after it.
    clearLayerRegistries();
}
