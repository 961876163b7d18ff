/*
 * Puts a caption and a strip of segments into one row and ties the strip to an int that lives
 * elsewhere. A click travels from the strip to segmentChanged(), which hands the write of that int
 * and the owner's callback to the settings gate; the other way, update() copies the int to the
 * strip. Titles must be added before buildSegments(), and since building selects segment 0,
 * update() has to follow it to show the bound value again.
 */
#include "widgets/SxLabelSegmentController.h"

#include "widgets/SxLookAndFeels.h"
#include "widgets/SxSettingsGate.h"

namespace
{
/** A caption above the segments is this wide unless its row is narrower. */
constexpr int captionWidth = 190;
} // namespace

SxLabelSegmentController::SxLabelSegmentController(const juce::String& name, const juce::String& caption, int* value,
                                                   bool inlineCaption, bool compact)
    : mInlineCaption(inlineCaption), mValue(value)
{
    setName(name);

    mLabel = std::make_unique<SxLabel>("SxLabelSegmentControllerLabel", caption);
    sxStyleCaption(*mLabel);
    addAndMakeVisible(mLabel.get(), -1);
    mLabel->setSize(captionWidth, 20);
    mLabel->setTopLeftPosition(0, 0);
    mLabel->setJustificationType(juce::Justification::left);
    mLabel->setInterceptsMouseClicks(false, false);

    mSegmentController = std::make_unique<SegmentController>(true);
    addAndMakeVisible(mSegmentController.get(), -1);
    mSegmentController->setName("presetSegmentController");
    sx::setBounds(*mSegmentController,
                  compact ? "8, 20, left + parent.width - 8, top + 22" : "8, 20, left + parent.width - 8, top + 27");
    mSegmentController->setSegmentCallback(this);

    // The inline form replaces the placement made above. The segments start 5 pixels after the
    // caption's text, so a text 60 pixels wide puts them at x = 65. The width is measured once,
    // here; a caption changed later does not move them.
    if (mInlineCaption)
    {
        mLabel->setTopLeftPosition(0, 3);
        const int textWidth = mLabel->getTextWidth();
        sx::setBounds(*mSegmentController,
                      juce::String::formatted(compact ? "%d + 5, 0, left + parent.width - %d - 5, top + 22"
                                                      : "%d + 5, 0, left + parent.width - %d - 5, top + 27",
                                              textWidth, textWidth));
    }
}

void SxLabelSegmentController::setSize(int width, int height)
{
    SxComponent::setSize(width, height);
}

void SxLabelSegmentController::resized()
{
    mLabel->setSize(juce::jmin(captionWidth, getWidth()), mLabel->getHeight());
}

void SxLabelSegmentController::setTooltip(const juce::String& text)
{
    mSegmentController->mSharedTooltip = text;
}

void SxLabelSegmentController::addSegmentTooltip(const juce::String& text)
{
    mSegmentController->addSegmentTooltip(text);
}

void SxLabelSegmentController::addSegments(const juce::String& title, int count)
{
    mSegmentController->addSegments(title, count);
}

void SxLabelSegmentController::buildSegments()
{
    mSegmentController->buildSegments();
}

void SxLabelSegmentController::setSegmentFontSize(int height)
{
    mSegmentController->mCaptionFontHeight = height;
}

void SxLabelSegmentController::setValuePointer(int* value)
{
    mValue = value;
}

void SxLabelSegmentController::clearSegments()
{
    mSegmentController->clearSegments();
}

void SxLabelSegmentController::setSelectedIndex(int index)
{
    mSegmentController->setSelectedIndex((unsigned int)index);
}

void SxLabelSegmentController::setSegmentsFromList(const juce::String& text)
{
    juce::StringArray titles;
    auto rest = text;
    // Each pass takes the text up to the next comma and then strips the whole run of commas, so
    // "A,,B" gives two titles and a trailing comma adds none. "A" alone ends up as three segments:
    // "A" and two blanks.
    while (rest.isNotEmpty())
    {
        const auto title = rest.upToFirstOccurrenceOf(",", false, false);
        titles.add(title);
        rest = rest.substring(title.length());
        while (rest.startsWithChar(','))
            rest = rest.substring(1);
    }

    mSegmentController->clearSegments();
    if (titles.size() < 2)
    {
        titles.add(" ");
        titles.add(" ");
    }
    for (auto& title : titles)
        mSegmentController->addSegments(title, 1);
    buildSegments();
}

juce::String SxLabelSegmentController::getSegmentsAsList() const
{
    juce::String list;
    for (auto& title : mSegmentController->mTitles)
        list += list.isEmpty() ? title : "," + title;
    return list;
}

void SxLabelSegmentController::update()
{
    if (mValue != nullptr)
    {
        // mSelectedIndex keeps the raw value even where the strip clamps it: with three segments
        // and a field of 7 it holds 7 while the last segment is selected.
        mSelectedIndex = *mValue;
        mSegmentController->setSelectedIndex((unsigned int)*mValue);
    }
    else
    {
        mSelectedIndex = 0;
    }
}

void SxLabelSegmentController::segmentChanged(int index, juce::Component*)
{
    mSelectedIndex = index;
    // mValue and mCallback are read when the function runs, not when it is handed over, so it uses
    // the binding in force at that moment. The field is written first so that the callback already
    // finds the new choice in it.
    SxSettingsGate::holdFrom(*this,
                             [this, index]
                             {
                                 if (mValue != nullptr)
                                     *mValue = index;
                                 if (mCallback != nullptr)
                                     mCallback->controlChanged(this);
                             });
}
