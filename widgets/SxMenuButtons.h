#pragma once
// Small controls of the kit: the top bar's icon buttons (one with a count badge), the checkbox,
// the busy box with its spinning indicator, and a row of page dots. Pictures are drawn at half
// their pixel size. Message thread only.
#include "widgets/ActivityIndicator.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxImageComponents.h"

#include <functional>

/** A top-bar icon button: nothing but its icon at rest and under the mouse, a dark plate behind
    the icon while pressed. With press reporting on it tells the application component of the
    press, the release and leaving the button while pressed. */
class SxMainMenuButton : public SxImageButton
{
public:
    SxMainMenuButton(const juce::String& name, const juce::Image& icon, const juce::String& tooltip);
    ~SxMainMenuButton() override;

    /** Tell the application component of presses (the press-and-hold comparison button). */
    bool mReportsPress = false;

    /** Stores the flag and sets the pictures again (the look does not change). */
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return mHighlighted; }
    bool isPressActive() const { return mPressActive; }

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent&) override {}

private:
    void setButtonImages();
    void tellApplication();

    bool mHighlighted = false;
    bool mPressActive = false;
    std::unique_ptr<SxImageComponent> mIcon;
};

/** A top-bar button with a red badge showing a count from 1 to 9. */
class SxNotifyButton : public SxMainMenuButton
{
public:
    SxNotifyButton(const juce::String& name, const juce::Image& icon, const juce::String& tooltip);
    ~SxNotifyButton() override;

    /** Shows `count` limited to 0..9; 0 hides the badge. */
    virtual void setCount(int count);
    int getCount() const { return mCount; }
    juce::Component& getBadge() { return *mBadge; }
    juce::Label& getCountLabel() { return *mCountLabel; }

private:
    int mCount = 0;
    std::unique_ptr<SxImageComponent> mBadge;
    std::unique_ptr<juce::Label> mCountLabel;
};

/** The checkbox's square: drawn like an image button, but the picture sits at the left edge. */
class SxCheckboxImageButton : public SxImageButton
{
public:
    explicit SxCheckboxImageButton(const juce::String& name) : SxImageButton(name) {}
    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;
};

/** A dark square box with a caption to its right. The state lives in the box's pictures. */
class SxCheckbox : public SxComponent, public juce::Button::Listener
{
public:
    /** `callback` is told after each click; not owned, may be null. */
    SxCheckbox(const juce::String& name, const juce::String& caption, SxControlChangedCallback* callback);
    ~SxCheckbox() override;

    void setChecked(bool checked);
    bool isChecked() const;
    /** Widens the checkbox to its caption; the height stays. */
    void fitWidthToCaption();

    void setCheckboxCallback(SxControlChangedCallback* callback) { mCheckboxCallback = callback; }
    SxCheckboxImageButton& getBoxButton() { return *mBoxButton; }
    juce::Label& getCaptionLabel() { return *mCaptionLabel; }

    void buttonClicked(juce::Button* button) override;

private:
    juce::Image mUncheckedImage;
    juce::Image mCheckedImage;
    SxControlChangedCallback* mCheckboxCallback;
    std::unique_ptr<SxCheckboxImageButton> mBoxButton;
    std::unique_ptr<juce::Label> mCaptionLabel;
};

/** The dark translucent busy box: a spinning indicator over a line of text, 236 x 169. */
class SxActivityContainer : public SxComponent
{
public:
    SxActivityContainer();
    ~SxActivityContainer() override;

    void setTitle(const juce::String& title);
    void startIndicator();
    void stopIndicator();
    void setIndicatorFinished(bool finished);
    void showIndicator();
    void hideIndicator();

    ActivityIndicator& getIndicator() { return *mIndicator; }
    juce::Label& getTitleLabel() { return *mTitleLabel; }

    /** While the box is modal, events still reach the components `passes` accepts (none without
        it; an empty function restores that). */
    void setPassThrough(std::function<bool(const juce::Component&)> passes) { mPassThrough = std::move(passes); }
    bool canModalEventBeSentToComponent(const juce::Component* target) override;

private:
    std::function<bool(const juce::Component&)> mPassThrough;
    std::unique_ptr<SxImageComponent> mBackground;
    std::unique_ptr<juce::Label> mTitleLabel;
    std::unique_ptr<ActivityIndicator> mIndicator;
};

/** A centred row of page dots, the current one lit. */
class SxCircleTabsComponent : public SxComponent
{
public:
    explicit SxCircleTabsComponent(int tabCount);
    ~SxCircleTabsComponent() override;

    /** Lights dot `index` (out of range: every dot off). */
    virtual void setCurrentTab(int index);
    /** Makes the dots for the current width (nothing while the width is 0). */
    virtual void buildTabs();
    /** Replaces the dots with `count` new ones. */
    virtual void setTabCount(int count);

    int getTabCount() const { return mTabCount; }
    juce::Component* getDotHolder() const { return mDotHolder.get(); }
    const std::vector<std::unique_ptr<SxImageComponent>>& getDots() const { return mDots; }

private:
    int mTabCount;
    juce::Image mOnDot, mOffDot;
    std::unique_ptr<SxComponent> mDotHolder;
    std::vector<std::unique_ptr<SxImageComponent>> mDots;
};
