// One named transaction of a command: committed as one undo step by
// commit(), abandoned when the scope ends without it (nothing to do, or an
// exception on the way), so that no empty or half step reaches the history.
#pragma once

#include "Component/Project.h"

#include <string>

namespace krxcore {

class TransactionScope {
public:
    TransactionScope(boost::shared_ptr<component::Project> project, std::string const& name)
        : m_pProject(std::move(project))
    {
        m_pProject->beginTransaction(name);
    }
    ~TransactionScope()
    {
        if (m_open) {
            try {
                m_pProject->abortTransaction();
            } catch (...) {
            }
        }
    }
    TransactionScope(TransactionScope const&) = delete;
    TransactionScope& operator=(TransactionScope const&) = delete;

    void commit()
    {
        m_open = false;
        m_pProject->endTransaction(true);
    }

private:
    boost::shared_ptr<component::Project> m_pProject;
    bool m_open = true;
};

}  // namespace krxcore
