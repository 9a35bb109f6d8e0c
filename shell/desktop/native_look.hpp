// The look of what GTK draws for the pages: the pop-up lists of their drop-down fields, the
// context menu and the file dialogs. The pages are dark; GTK's light default made the
// options' light text unreadable on its light menus.
#pragma once

namespace telvik::shell::desktop {

// Dark theme variant and the pages' colours for menus (GTK main loop, after gtk_init).
void applyNativeLook();

}  // namespace telvik::shell::desktop
