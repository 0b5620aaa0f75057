// The user's language for what Qt and the C library say.
#pragma once

class QCoreApplication;

namespace quorvel {

// Takes the system error texts (the reasons in the reports) from the
// user's locale, and installs Qt's own translation for it (dialog buttons,
// the folder dialog, context menus) where one is installed. Where none
// exists, both stay in English. Returns whether Qt's translation was found.
bool UseUserLanguage(QCoreApplication& app);

}  // namespace quorvel
