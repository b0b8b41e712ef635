// A process that tries to become the one instance at the address on its command line,
// with the checks the tracker makes at the user's own address, as the tracker's entry
// point does, and says on standard output what happened:
//   single_instance_holder <server name> <lock file> [hang | quit-after-raise]
// "claimed", "brought-to-front", "did-not-answer" or "unguarded <reason>", then "raised"
// for every later start that asks it to come to the front. With "hang" it claims and then
// never looks at its event loop again; with "quit-after-raise" it ends, cleaning up, after
// the first such request. Tests kill it to leave what a crash leaves.
#include <QCoreApplication>
#include <QThread>
#include <iostream>
#include <string>
#include <utility>

#include "app/instance/single_instance.h"
#include "app/platform/instance.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: single_instance_holder <server name> <lock file> [hang | "
                     "quit-after-raise]\n";
        return 2;
    }
    const std::string mode = argc > 3 ? argv[3] : "";
    using kestro::app::instance::Claim;
    kestro::app::instance::InstanceAddress address =
        kestro::app::platform::instanceAddressForCurrentUser();
    address.serverName = QString::fromLocal8Bit(argv[1]);
    address.lockFile = QString::fromLocal8Bit(argv[2]);
    kestro::app::instance::SingleInstance instance(std::move(address));
    const Claim claim = instance.claim();
    switch (claim.outcome) {
        case Claim::Outcome::Claimed:
            std::cout << "claimed" << std::endl;
            break;
        case Claim::Outcome::BroughtToFront:
            std::cout << "brought-to-front" << std::endl;
            return 0;
        case Claim::Outcome::AnotherDidNotAnswer:
            std::cout << "did-not-answer" << std::endl;
            return 0;
        case Claim::Outcome::Unguarded:
            std::cout << "unguarded " << claim.reason << std::endl;
            return 1;
    }
    if (mode == "hang") {
        QThread::sleep(600);
        return 0;
    }
    instance.setRaiseHandler([&mode] {
        std::cout << "raised" << std::endl;
        if (mode == "quit-after-raise") {
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
