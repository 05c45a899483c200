// The user and group selection dialog driven as a user would, over a
// session logged on to a scripted server that lists the users and groups.
#include "gui/user_group_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "../support/scripted_peer.h"
#include "common/event_wait.h"
#include "mailboxes/modal_dialog_flag.h"
#include "modal_driver.h"
#include "session/cliente_engine.h"
#include "wire/user_list_records.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ModalStep;
using test::ModalWatchdog;
using test::PedidoRecebido;
using test::RespostaRoteiro;
using test::ScriptedPeer;

// Builds a permission entry that may always receive; the sending right defaults to true and is
// turned off for GN.
T_RegUsrPermissoes entrada(T_TipoUser tipo, const char* nome, bool enviar = true) {
  T_RegUsrPermissoes e;
  e.v_Tipo = tipo;
  e.v_UserRelacionado = nome;
  e.v_Enviar = enviar;
  e.v_Receber = true;
  return e;
}

// Wraps names into a list page answered with status '0'; the count is narrowed to 16 bits and the
// names must fit in the page's v_Itens.
RespostaRoteiro nomes(const std::vector<std::string>& lista) {
  auto p = std::make_unique<NameListPage>();
  p->v_Quantidade = static_cast<std::uint16_t>(lista.size());
  for (std::size_t i = 0; i < lista.size(); ++i) p->v_Itens[i].v_Codigo = lista[i];
  return ScriptedPeer::resposta('0', *p);
}

// The server: GV may be sent to, GN not; users ANA and BRUNO; GV's members
// MARIA and ZECA. With `calado`, the permission list is never answered.
ScriptedPeer::Roteiro servidor(std::atomic<bool>* calado = nullptr) {
  // Answers the request code 2019 with the permission page and 2007 with GV's members; any other
  // code gets an empty name list.
  return [calado](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    if (p.code == 2019) {
      // calado is read on each request, so a test can silence the server and later restore it.
      if (calado && *calado) return std::nullopt;
      auto page = std::make_unique<PermissionListPage>();
      const T_RegUsrPermissoes entradas[] = {entrada(T_TipoUser::Grupo, "GV"),
                                             entrada(T_TipoUser::Grupo, "GN", false),
                                             entrada(T_TipoUser::Usuario, "ANA"),
                                             entrada(T_TipoUser::Usuario, "BRUNO")};
      page->v_Quantidade = 4;
      for (std::size_t i = 0; i < 4; ++i) page->v_Itens[i] = entradas[i];
      return ScriptedPeer::resposta('0', *page);
    }
    if (p.code == 2007) return nomes({"MARIA", "ZECA"});
    return nomes({});
  };
}

// peer is declared before s, so it is built first and its port exists when s is initialised from
// it.
struct Logado {
  explicit Logado(ScriptedPeer::Roteiro roteiro, bool haRestricoes = true)
      : peer(std::move(roteiro)), s(peer.port()) {
    EXPECT_TRUE(s.controller->logon("ANA", "x", "DEMO")) << s.errorLog();
    // The restriction flag is set after logon, overriding what the logon reply held; the
    // message-centre test turns it off.
    s.controller->engine().session.v_RegRespLogon.v_HaRestricoes = haRestricoes;
  }
  // Counts received requests with the given code; each comparison adds 0 or 1.
  std::size_t pedidos(int code) const {
    std::size_t n = 0;
    for (const PedidoRecebido& p : peer.pedidos()) n += p.code == code;
    return n;
  }
  ScriptedPeer peer;
  ControllerSession s;
};

// The dialog is up with its tree built for the kind its caller set.
bool built(TfrUsrGrp* d) {
  // Passed to ModalStep as the ready condition: no tree rebuild is running, the built kind matches
  // the requested one, and the tree has items.
  const UserGroupSelection& s = d->selection();
  return !s.v_TVReentrancia && s.v_TipoSelecaoAnt == s.v_TipoSelecao && d->tree()->topLevelItemCount() > 0;
}

QTreeWidgetItem* item(TfrUsrGrp* d, const char* text) {
  // Searches the whole tree for an exact match; value(0) yields nullptr when nothing matches.
  return d->tree()->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive).value(0);
}

void click(TfrUsrGrp* d, const char* text, bool twice = false) {
  QTreeWidgetItem* it = item(d, text);
  ASSERT_NE(it, nullptr) << text;
  // Scrolls the item into view first, so its visual rectangle lies inside the viewport that
  // receives the clicks.
  d->tree()->scrollToItem(it);
  const QPoint at = d->tree()->visualItemRect(it).center();
  // A double-click is a click and then the second press.
  QTest::mouseClick(d->tree()->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(d->tree()->viewport(), Qt::LeftButton, {}, at);
}

void clickListed(TfrUsrGrp* d, const char* text, bool twice = false) {
  QListWidgetItem* it = d->selectionList()->findItems(QString::fromUtf8(text), Qt::MatchExactly).value(0);
  ASSERT_NE(it, nullptr) << text;
  const QPoint at = d->selectionList()->visualItemRect(it).center();
  QTest::mouseClick(d->selectionList()->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(d->selectionList()->viewport(), Qt::LeftButton, {}, at);
}

// The selection list's texts, in display order.
QStringList listed(TfrUsrGrp* d) {
  QStringList names;
  for (int i = 0; i < d->selectionList()->count(); ++i) names << d->selectionList()->item(i)->text();
  return names;
}

TEST(UserGroupDialog, RecipientsAreChosenWithTheArrowsAndDoubleClicks) {
  Logado l(servidor());
  TfrUsrGrp dialog(*l.s.controller);
  ModalWatchdog watchdog;
  ModalStep<TfrUsrGrp> step(
      [&](TfrUsrGrp* d) {
        EXPECT_EQ(d->windowTitle(), "Listas de Usu\u00E1rios e Grupos");
        EXPECT_EQ(d->guideLabel()->text(), "Selecione usu\u00E1rio(s) e/ou grupo(s) destinat\u00E1rio(s)");
        EXPECT_TRUE(ModalDialogFlag::raised());
        EXPECT_TRUE(d->selectionList()->isVisible());
        EXPECT_FALSE(d->selectedLabel()->isVisible());
        EXPECT_EQ(listed(d), QStringList{"BRUNO"});  // the caller's recipients
        EXPECT_TRUE(d->okButton()->isEnabled());
        EXPECT_FALSE(d->addButton()->isEnabled());
        EXPECT_FALSE(d->removeButton()->isEnabled());

        click(d, "GV");
        EXPECT_TRUE(d->addButton()->isEnabled());
        click(d, "GN");  // no send right: refused, the selection stays on GV
        EXPECT_EQ(d->tree()->currentItem(), item(d, "GV"));
        EXPECT_EQ(d->statusLabel()->text(), "Sem permiss\u00E3o para enviar arquivos para GN");
        EXPECT_FALSE(d->addButton()->isEnabled());
        click(d, "ANA");  // an accepted change clears the status text
        EXPECT_EQ(d->statusLabel()->text(), "");
        click(d, "GV");
        QTest::mouseClick(d->addButton(), Qt::LeftButton);
        EXPECT_EQ(listed(d), (QStringList{"BRUNO", "GV"}));

        clickListed(d, "BRUNO");
        EXPECT_TRUE(d->removeButton()->isEnabled());
        QTest::mouseClick(d->removeButton(), Qt::LeftButton);
        EXPECT_EQ(listed(d), QStringList{"GV"});
        EXPECT_FALSE(d->removeButton()->isEnabled());

        click(d, "ANA", true);
        EXPECT_EQ(listed(d), (QStringList{"GV", "ANA"}));
        click(d, "TODOS", true);  // no right to send to everyone: refused
        EXPECT_EQ(listed(d), (QStringList{"GV", "ANA"}));
        clickListed(d, "GV", true);
        EXPECT_EQ(listed(d), QStringList{"ANA"});
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
      },
      built);
  // Blocks while the dialog runs modally; the step above acts inside it once the tree is built.
  const auto escolhidos = dialog.f_SelecionaDestinatarios(c_tcFormTx, "BRUNO");
  ASSERT_TRUE(escolhidos);
  EXPECT_EQ(*escolhidos, std::vector<std::string>{"ANA"});
  EXPECT_FALSE(ModalDialogFlag::raised());
  // Ending the showing clears the caller kind, and the permission list was asked for once.
  EXPECT_EQ(dialog.selection().v_TipoChamador, c_tcNenhum);
  EXPECT_EQ(l.pedidos(2019), 1u);
}

// For the message centre, the names arrive joined by ';'. Cancel returns the given string
// unchanged, and OK joins the chosen names with ';'.
TEST(UserGroupDialog, MessageCentreGetsItsDefaultBackOnCancelAndTheNamesJoinedOnOk) {
  Logado l(servidor(), false);
  TfrUsrGrp dialog(*l.s.controller);
  ModalWatchdog watchdog;
  {
    ModalStep<TfrUsrGrp> cancel([](TfrUsrGrp* d) {
      click(d, "GN");
      QTest::mouseClick(d->addButton(), Qt::LeftButton);
      EXPECT_EQ(listed(d), (QStringList{"ANA", "BRUNO", "GN"}));
      QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    }, built);
    EXPECT_EQ(dialog.f_UsrConsulta("ANA;BRUNO"), "ANA;BRUNO");
  }
  {
    ModalStep<TfrUsrGrp> ok([](TfrUsrGrp* d) {
      EXPECT_TRUE(d->selectionList()->isVisible());
      EXPECT_FALSE(d->okButton()->isEnabled());  // nothing chosen yet
      click(d, "(QUALQUER)");
      QTest::mouseClick(d->addButton(), Qt::LeftButton);
      click(d, "BRUNO");
      QTest::mouseClick(d->addButton(), Qt::LeftButton);
      EXPECT_TRUE(d->okButton()->isEnabled());
      QTest::mouseClick(d->okButton(), Qt::LeftButton);
    }, built);
    EXPECT_EQ(dialog.f_UsrConsulta(""), "TODOS;BRUNO");
  }
  EXPECT_EQ(l.pedidos(2019), 1u);  // the same kind: the tree was kept
}

// With the tree alone, a click selects a user outright, while groups are ignored; expanding a
// group asks the server for its members, which replace the group's placeholder child.
TEST(UserGroupDialog, InboxPicksOneUserFromTheTreeAlone) {
  Logado l(servidor());
  TfrUsrGrp dialog(*l.s.controller);
  ModalWatchdog watchdog;
  ModalStep<TfrUsrGrp> step(
      [&](TfrUsrGrp* d) {
        EXPECT_EQ(d->guideLabel()->text(), "Clique no Usu\u00E1rio ou Grupo para selecion\u00E1-lo");
        EXPECT_FALSE(d->selectionList()->isVisible());
        EXPECT_FALSE(d->addButton()->isVisible());
        EXPECT_TRUE(d->selectedLabel()->isVisible());
        EXPECT_EQ(d->selectedLabel()->text(), "Nenhum Selecionado");
        EXPECT_FALSE(d->okButton()->isEnabled());
        click(d, "GV");  // groups may not be chosen
        EXPECT_EQ(d->selectedLabel()->text(), "Nenhum Selecionado");
        EXPECT_FALSE(d->okButton()->isEnabled());
        // Opening the group fetches its members.
        QTest::keyClick(d->tree(), Qt::Key_Right);
        // Member loading completes asynchronously, so the test polls for up to 5000 ms until ZECA
        // appears.
        EXPECT_TRUE(waitUntil([&] { return item(d, "ZECA") != nullptr; }, 5000));
        ASSERT_EQ(item(d, "GV")->childCount(), 2);  // the placeholder went
        EXPECT_EQ(item(d, "GV")->child(0)->text(0), "MARIA");
        click(d, "ZECA");
        EXPECT_EQ(d->selectedLabel()->text(), "ZECA");
        EXPECT_TRUE(d->okButton()->isEnabled());
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
      },
      built);
  EXPECT_EQ(dialog.f_SelecionaOrigem(true), "ZECA");
  EXPECT_EQ(l.pedidos(2007), 1u);
  const auto pedidos = l.peer.pedidos();
  // The last request the server got was the member request, and it names GV.
  EXPECT_EQ(decodeRecord<GroupMembersRequest>(pedidos.back().info).v_Grupo, "GV");

  // Cancelled, the inbox gets nothing.
  ModalStep<TfrUsrGrp> cancel([](TfrUsrGrp* d) {
    click(d, "ANA");
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  }, built);
  EXPECT_EQ(dialog.f_SelecionaDestino(false), std::nullopt);
}

// Calling exec directly without a caller kind shows an error, is rejected, and asks the server for
// nothing.
TEST(UserGroupDialog, WithoutACallerKindItIsRefusedWithAMessage) {
  Logado l(servidor());
  TfrUsrGrp dialog(*l.s.controller);
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_EQ(l.s.presenter.shown.size(), 1u);
  EXPECT_EQ(l.s.presenter.shown[0], "Erro: n\u00E3o passado o v_TipoChamador!");
  EXPECT_EQ(l.pedidos(2019), 0u);

  // A showing forgets its caller kind when it ends, whatever ended it.
  ModalWatchdog watchdog;
  ModalStep<TfrUsrGrp> close([](TfrUsrGrp* d) { d->close(); }, built);
  // A showing ended by closing returns no recipients; the exec that follows is refused again,
  // which shows the kind was cleared.
  EXPECT_FALSE(dialog.f_SelecionaDestinatarios(c_tcFormTx, ""));
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(l.s.presenter.shown.size(), 2u);
}

// The server never answers the permission list. Cancel is pressed once that request has started,
// and the dialog returns long before the answer timeout.
TEST(UserGroupDialog, CancelStopsTheListThatRunsAndTheNextShowingBuildsAgain) {
  std::atomic<bool> calado{true};
  Logado l(servidor(&calado));
  TfrUsrGrp dialog(*l.s.controller);
  ModalWatchdog watchdog;
  bool listing = false;
  // The dialog is the connection's context, so the handler is dropped when the dialog goes.
  QObject::connect(l.s.controller.get(), &SessionController::transactionStarted, &dialog,
                   [&](int code) { listing = listing || code == 2019; });
  std::chrono::steady_clock::duration took{};
  {
    ModalStep<TfrUsrGrp> cancel(
        [&](TfrUsrGrp* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); },
        [&](TfrUsrGrp*) { return listing; });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(dialog.f_SelecionaDestinatarios(c_tcFormTx, ""));
    took = std::chrono::steady_clock::now() - t0;
  }
  EXPECT_LT(took, std::chrono::seconds(5));  // the answer time-out is 10 s
  // The cancel resets the kind previously built, so the next showing rebuilds the tree, which the
  // second permission request confirms.
  EXPECT_TRUE(dialog.selection().v_Cancelou);
  EXPECT_EQ(dialog.selection().v_TipoSelecaoAnt, T_TipoSelecao::Nenhuma);
  EXPECT_TRUE(l.s.presenter.shown.empty());  // the user's own cancel is not reported

  // The server answers again, so this showing fills the tree with GV.
  calado = false;
  ModalStep<TfrUsrGrp> ok([](TfrUsrGrp* d) {
    EXPECT_NE(item(d, "GV"), nullptr);
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  }, built);
  dialog.f_SelecionaDestinatarios(c_tcFormTx, "");
  EXPECT_EQ(l.pedidos(2019), 2u);
}

}  // namespace
}  // namespace velmar
