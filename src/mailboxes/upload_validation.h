#pragma once
// The validation plug-in of outgoing files: a shared library the
// configuration names (v_NomeDllValUpload) with a function
// (v_NomeFuncaoValUpload) that sees each file before it is sent, may accept
// it (0), refuse it (any other number) or rewrite what is sent.
//
// The plug-in's side, in C:
//
//   typedef struct {
//     uint32_t v_TamRegValidaUpload;  // sizeof the record: 72 on 64-bit systems
//     uint32_t v_CapacidadeTexto;     // bytes of each text buffer, terminator included
//     char* v_Contexto;               // context of the connection
//     char* v_Origem;                 // logged-on user code
//     char* v_Operador;               // the operator's alternative login
//     char* v_Destinatario;           // every addressee, separated by ";"
//     char* v_NomePathArquivoOrigem;  // full path of the source file
//     char* v_Descricao;              // subject
//     char* v_DirDnload;              // folder suggested to the recipients
//     char* v_NomePathArquivoTrabalho;// work file already prepared, or ""
//   } t_RegValidaUpload;
//   int32_t validate(t_RegValidaUpload* reg);  // exported with C linkage
//
// Texts are UTF-8, zero-terminated. Every pointer points to a buffer the
// host owns, v_CapacidadeTexto bytes long: the plug-in rewrites a text in
// place (at most v_CapacidadeTexto - 1 bytes and the terminator), never
// replaces a pointer, and keeps nothing after it returns. The host reads
// back the source path, the subject, the suggested folder and the work file.
//
// A library name without a folder is looked for in the program's folder
// only, never along the library search path.

#include <cstdint>
#include <string>

namespace velmar {

struct t_RegValidaUpload {
  std::uint32_t v_TamRegValidaUpload;
  std::uint32_t v_CapacidadeTexto;
  char* v_Contexto;
  char* v_Origem;
  char* v_Operador;
  char* v_Destinatario;
  char* v_NomePathArquivoOrigem;
  char* v_Descricao;
  char* v_DirDnload;
  char* v_NomePathArquivoTrabalho;
};
static_assert(sizeof(void*) != 8 || sizeof(t_RegValidaUpload) == 72);

using t_FuncaoValidaUpload = std::int32_t (*)(t_RegValidaUpload*);

// Bytes of each text buffer handed to the plug-in.
inline constexpr std::uint32_t c_CapacidadeTextoValidacao = 4096;

// The texts of one validation, as the host holds them.
struct t_DadosValidacao {
  std::string v_Contexto, v_Origem, v_Operador, v_Destinatario, v_NomePathArquivoOrigem, v_Descricao,
      v_DirDnload, v_NomePathArquivoTrabalho;
};

// One loaded plug-in; released when the object goes (or on p_Libera).
class TValidacaoUpload {
 public:
  TValidacaoUpload() = default;
  ~TValidacaoUpload();
  TValidacaoUpload(const TValidacaoUpload&) = delete;
  TValidacaoUpload& operator=(const TValidacaoUpload&) = delete;

  // f_CarregaDllValidacao: loads the library and finds the function.
  // Returns empty on success, else the text to show:
  //   "Nome DLL de validação não configurado"
  //   "<error> - Erro ao carregar DLL de validação <library>"
  //   "<error> - Erro ao obter o endereço de <function><library>" (the library is released)
  std::string f_Carrega(const std::string& v_Biblioteca, const std::string& v_Funcao);
  bool f_Carregada() const { return v_Funcao != nullptr; }
  // Calls the function on `dados`; on return `dados` holds what the plug-in
  // left in the buffers. The function's result: 0 accepts.
  std::int32_t f_Valida(t_DadosValidacao& dados) const;
  void p_Libera();

 private:
  void* v_Biblioteca = nullptr;
  t_FuncaoValidaUpload v_Funcao = nullptr;
};

}  // namespace velmar
