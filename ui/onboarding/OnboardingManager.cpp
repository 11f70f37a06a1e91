#include "ui/onboarding/OnboardingManager.h"

#include "service/ComboBoxPersistenceManager.h"

OnboardingManager::OnboardingManager (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& s,
                                      SonoveilAudioProcessor& processor)
    : store (s),
      emailScreen (loader, height, s),
      pinScreen (loader, height, s),
      qrScreen (loader, height, s, processor),
      downloadScreen (loader, height, s, processor),
      downloadScreenListener (downloadScreen.listener)
{
    const auto install = [this] (GradientBackgroundComponent& screen, Sender sender)
    {
        // Carried out on a later turn of the message loop, so that the sending screen finishes
        // its own handler before it is hidden; dropped when the manager has gone meanwhile.
        screen.navigate = [this, sender] (const juce::String& user, View view, const juce::MemoryBlock&, bool a, bool b)
        {
            juce::MessageManager::callAsync ([manager = juce::WeakReference<OnboardingManager> (this), sender, user, view, a, b]
            {
                if (auto* m = manager.get())
                    m->handle (sender, user, view, a, b);
            });
        };
    };

    install (emailScreen, Sender::eMail);
    install (pinScreen, Sender::pin);
    install (qrScreen, Sender::qrCode);
    install (downloadScreen, Sender::download);
}

OnboardingManager::~OnboardingManager()
{
    masterReference.clear();
}

GradientBackgroundComponent& OnboardingManager::screenOf (Sender sender)
{
    switch (sender)
    {
        case Sender::eMail:    return emailScreen;
        case Sender::pin:      return pinScreen;
        case Sender::qrCode:   return qrScreen;
        case Sender::download: break;
    }

    return downloadScreen;
}

juce::String OnboardingManager::selectedUser()
{
    const auto users = store.getUserNames();

    if (users.empty())
        return {};

    auto index = store.getSelectedIndex();

    if (index < 0 || index >= (int) users.size())
        index = 0;

    return juce::String::fromUTF8 (users[(size_t) index].c_str());
}

void OnboardingManager::show (GradientBackgroundComponent& screen)
{
    if (screen.getParentComponent() != this)
        addChildComponent (screen);

    screen.setTopLeftPosition (0, 0);
    screen.setVisible (true);
}

void OnboardingManager::switchTo (GradientBackgroundComponent& from, GradientBackgroundComponent& to)
{
    removeChildComponent (&from);
    from.setVisible (false);
    show (to);
}

void OnboardingManager::removeRecord (const juce::String& user)
{
    // Saves in any case, also when the user is not stored.
    store.removeUser (user);
}

void OnboardingManager::close (const juce::String& user, bool notify)
{
    for (auto* screen : { static_cast<juce::Component*> (&emailScreen), static_cast<juce::Component*> (&pinScreen),
                          static_cast<juce::Component*> (&qrScreen), static_cast<juce::Component*> (&downloadScreen) })
        screen->setVisible (false);

    if (notify && listener != nullptr)
        listener->presetsChanged (user, false, false);

    setVisible (false);
}

//==================================================================================================
void OnboardingManager::startOnboardingProcess()
{
    emailScreen.info = {};
    show (emailScreen);
    setVisible (true);
}

void OnboardingManager::continueFromEmail()
{
    const auto user = selectedUser();

    if (user.isEmpty())
        return;

    emailScreen.info = user;
    removeRecord (user);
    show (emailScreen);
    setVisible (true);
}

void OnboardingManager::continueFromQR()
{
    const auto user = selectedUser();

    if (user.isEmpty())
        return;

    qrScreen.setInfo (user);
    qrScreen.existingUser = false;
    show (qrScreen);
    setVisible (true);
}

void OnboardingManager::downloadHRTFUpdate (int index, bool update, bool generic)
{
    const auto users = store.getUserNames();

    if (index < 0 || index >= (int) users.size())
        return;

    downloadScreen.genericProfile = generic;
    downloadScreen.setInfo (juce::String::fromUTF8 (users[(size_t) index].c_str()));
    downloadScreen.existingUser = true;
    downloadScreen.returningUser = false;
    downloadScreen.profileUpdate = update;
    show (downloadScreen);
    setVisible (true);
}

void OnboardingManager::startNewImageProcess()
{
    const auto user = selectedUser();

    if (user.isEmpty())
        return;

    pinScreen.setInfo (user);
    pinScreen.newImageMode = true;
    show (pinScreen);
    setVisible (true);
}

//==================================================================================================
void OnboardingManager::handle (Sender sender, const juce::String& user, View view, bool a, bool b)
{
    auto& from = screenOf (sender);

    const auto toEmail = [&]
    {
        removeRecord (user);
        emailScreen.info = user;
        switchTo (from, emailScreen);
    };

    const auto toQr = [&] (bool skipOffered)
    {
        qrScreen.skipOffered = skipOffered;
        qrScreen.setInfo (user);
        qrScreen.existingUser = a;
        switchTo (from, qrScreen);
    };

    const auto toDownload = [&] (bool generic, bool returning)
    {
        downloadScreen.genericProfile = generic;
        downloadScreen.setInfo (user);
        downloadScreen.existingUser = a;
        downloadScreen.returningUser = returning;
        downloadScreen.profileUpdate = false;
        switchTo (from, downloadScreen);
    };

    switch (sender)
    {
        case Sender::eMail:
            if (view == View::close)
            {
                close (user, true);
            }
            else if (view == View::pin)
            {
                pinScreen.setInfo (user);
                pinScreen.newImageMode = a;
                switchTo (from, pinScreen);
            }
            break;

        case Sender::pin:
            if (view == View::close)
            {
                if (! a)
                    removeRecord (user);

                close (user, true);
            }
            else if (view == View::eMail)            toEmail();
            else if (view == View::downloadAfterSignIn) toDownload (false, true);
            else if (view == View::qrCode)           toQr (b);
            break;

        case Sender::qrCode:
            if (view == View::close)
            {
                if (! a)
                    removeRecord (user);

                close (user, true);
            }
            else if (view == View::eMail)               toEmail();
            else if (view == View::downloadAfterQrCode) toDownload (b, false);
            break;

        case Sender::download:
            if (view == View::close)
            {
                // With a false the screen has told its listener already.
                if (a)
                    removeRecord (user);

                close (user, a);
            }
            else if (view == View::eMail)  toEmail();
            else if (view == View::qrCode) toQr (false);
            break;
    }
}
