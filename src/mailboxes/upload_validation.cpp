/*
 * Loads the validation plug-in with dlopen and dlsym, and calls it on copies of the host's texts.
 * f_Carrega must succeed before f_Valida is used, because f_Valida calls v_Funcao directly.
 * f_Valida copies each of the eight texts into its own fixed buffer, points the record's fields at
 * those buffers, calls the plug-in and copies the buffers back. p_Libera runs at the start of
 * every load and in the destructor; it clears the function and closes the library.
 */
#include "mailboxes/upload_validation.h"

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/file_routines.h"

namespace velmar {

TValidacaoUpload::~TValidacaoUpload() { p_Libera(); }

std::string TValidacaoUpload::f_Carrega(const std::string& v_NomeBiblioteca, const std::string& v_NomeFuncao) {
  // Any earlier library is released first, so a failed load leaves nothing loaded.
  p_Libera();
  if (v_NomeBiblioteca.empty()) return "Nome DLL de validação não configurado";
  // A bare name is the program folder's, never one the loader would search.
  const std::string caminho =
      v_NomeBiblioteca.find('/') == std::string::npos ? f_PastaPrograma() + v_NomeBiblioteca : v_NomeBiblioteca;
  // dlerror is cleared before each loader call, so the text read after a failure belongs to that
  // call.
  dlerror();
  v_Biblioteca = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!v_Biblioteca) {
    const char* erro = dlerror();
    return std::string(erro ? erro : "?") + " - Erro ao carregar DLL de validação " + v_NomeBiblioteca;
  }
  dlerror();
  void* simbolo = dlsym(v_Biblioteca, v_NomeFuncao.c_str());
  if (!simbolo) {
    const char* erro = dlerror();
    const std::string texto = std::string(erro ? erro : "?") + " - Erro ao obter o endereço de " + v_NomeFuncao +
                              v_NomeBiblioteca;
    // The library is closed when the symbol is missing, so f_Carregada stays false.
    p_Libera();
    return texto;
  }
  v_Funcao = reinterpret_cast<t_FuncaoValidaUpload>(simbolo);
  return {};
}

std::int32_t TValidacaoUpload::f_Valida(t_DadosValidacao& dados) const {
  std::array<std::string*, 8> textos = {&dados.v_Contexto,  &dados.v_Origem,
                                        &dados.v_Operador,  &dados.v_Destinatario,
                                        &dados.v_NomePathArquivoOrigem, &dados.v_Descricao,
                                        &dados.v_DirDnload, &dados.v_NomePathArquivoTrabalho};
  // The eight buffers are zero-filled arrays of c_CapacidadeTextoValidacao bytes, allocated for
  // the length of one call.
  std::vector<std::array<char, c_CapacidadeTextoValidacao>> buffers(textos.size());
  for (std::size_t i = 0; i < textos.size(); ++i) {
    // At most 4095 of a text's bytes are copied, which keeps room for the terminator.
    const std::size_t n = std::min(textos[i]->size(), std::size_t{c_CapacidadeTextoValidacao - 1});
    std::memcpy(buffers[i].data(), textos[i]->data(), n);
    buffers[i][n] = '\0';
  }
  t_RegValidaUpload reg{};
  // These two fields tell the plug-in the record's size and how many bytes it may write into each
  // text.
  reg.v_TamRegValidaUpload = sizeof(t_RegValidaUpload);
  reg.v_CapacidadeTexto = c_CapacidadeTextoValidacao;
  char** campos[] = {&reg.v_Contexto,  &reg.v_Origem,
                     &reg.v_Operador,  &reg.v_Destinatario,
                     &reg.v_NomePathArquivoOrigem, &reg.v_Descricao,
                     &reg.v_DirDnload, &reg.v_NomePathArquivoTrabalho};
  for (std::size_t i = 0; i < textos.size(); ++i) *campos[i] = buffers[i].data();
  // The plug-in may write into every buffer, so all eight texts are copied back, including the
  // ones it is only meant to read.
  const std::int32_t resultado = v_Funcao(&reg);
  // Whatever the plug-in did, a text ends inside its buffer.
  for (std::size_t i = 0; i < textos.size(); ++i) {
    buffers[i][c_CapacidadeTextoValidacao - 1] = '\0';
    *textos[i] = buffers[i].data();
  }
  return resultado;
}

void TValidacaoUpload::p_Libera() {
  v_Funcao = nullptr;
  if (v_Biblioteca) dlclose(v_Biblioteca);
  v_Biblioteca = nullptr;
}

}  // namespace velmar
