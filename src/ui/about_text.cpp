// The help and about texts, word for word as the user reads them.
#include "ui/about_text.hpp"

namespace pitamaru::ui {

const std::string_view ABOUT_TEXT = R"text(訪れた駅を日本地図の上でぬりつぶして記録するアプリぬん。

■ これは非公式のツールぬん
コトレールの記録をつけるために、個人が趣味でつくったツールぬん。
ゲームをつくっている会社とは、なんの関係もないぬん。
ゲームのサーバーには一切アクセスしないぬん。記録はすべて手で付けるぬん。

■ データの出どころ
・駅データ
    {source}
    {dataset}
・背景の地図（陸地の形は Natural Earth のパブリックドメインのデータ）
    地理院タイル（国土地理院）
    https://maps.gsi.go.jp/development/ichiran.html

■ 通信とデータのあつかい
インターネットに出ていくのは「初回の駅データの取得」と
「背景の地図タイルの取得」の2つだけぬん。
記録・GPSログ・位置の情報を外へ送ることは一切ないぬん。
広告も利用状況の収集もしていないぬん。

読み込んだGPSログは下の場所にコピーされるだけで、外には出ないぬん。
ただし、GPSログを出した画面をそのまま人に見せると
自宅などが分かってしまうことがあるので、そこは気をつけてほしいぬん。

■ 記録の置き場所
{data}
このフォルダを丸ごとコピーすればバックアップになるぬん。
うっかり消すと記録も消えてしまうので、気をつけてほしいぬん。

■ おことわり
駅データや地図は、公開されているものをありがたく使わせてもらっているぬん。
実際と違っているところもあると思うぬん。そこはご容赦ぬん。

「駅の領域（勢力圏）」はあくまで目安ぬん。
ゲームの中での判定と食い違うこともあるので、
これをあてにして遠くまで出かけるのはおすすめしないぬん。

このアプリを使って何か困ったことが起きても、作者は責任を負えないぬん。
ごめんぬん。そのぶん、大事な記録はときどきバックアップしてもらえると安心ぬん。
)text";

const std::string_view HELP_TEXT = R"text(【地図】
  ホイール : ズーム
  ドラッグ : 移動
  左クリック : 駅を選ぶ
  何もない所をクリック / Escキー : 選択を解除
  右クリック / ダブルクリック : 取得済み⇔未取得の切り替え
  ズームすると駅名が出るぬん
  「駅の領域（勢力圏）で塗る」で、点ではなく面で見られるぬん
  その駅がいちばん近くなる範囲ぬん。コトレールのアクセス範囲と同じ考えぬん
  左パネルの「地図の色」で、取得状況の色分けと
  属性(eco/heat/cool)の色分けを切り替えられるぬん

【GPSログの軌跡】
  「ファイル → GPSログを読み込む...」でGPXかCSVを読めるぬん
  通った跡が地図に重なるので、どう取ったかを振り返れるぬん
  「ファイル → GPSログの一覧...」で表示の切り替えや削除ができるぬん

【同じ範囲で見比べる】
  メニュー「表示 → 記憶した範囲 → いまの範囲を記憶...」ぬん
  中心・拡大率・ウィンドウサイズをまとめて覚えるので、
  呼び出せば毎回まったく同じ絵になるぬん
  ウィンドウサイズは「表示 → ウィンドウサイズ」でも変えられるぬん

【アプリ版とソラポ版】
  左上の「記録する版」で切り替えるぬん。記録は別々に持っているぬん
  駅データ・除外リストは両方で共通ぬん

【駅をさがす】
  左上の検索窓に駅名を入れるぬん。ひらがなでもいいぬん
  Ctrl+F で検索窓へ / Enter でその駅に地図が飛ぶ
  下キーで一覧へ移れるぬん

【一覧】
  駅名(漢字・ひらがな)・都道府県・事業者・路線・属性でしぼりこめるぬん
  都道府県や事業者を選ぶと、路線の候補もそれに合わせて絞られるぬん
  「京都線」のように会社をまたいで同じ名前の路線は
  「京都線（阪急電鉄）」のように会社名つきで出るぬん
  Ctrl/Shiftで複数選択 → スペースキーでまとめて切り替え
  路線をえらんで「絞り込み中をすべて取得済みに」で一気に塗れるぬん

【CSV取り込み】
  「駅名」列(と、あれば「都道府県」列)を持つCSVを読めるぬん。
  ヘッダなしの駅名だけのテキストでもOKぬん。

【コトレールに無い駅をよける】
  一覧で駅を右クリック →「選んだ駅を除外リストに送る」ぬん。
  消えるわけではなく data/excluded_stations.json に退避されるので、
  「ファイル → 除外した駅を見る/戻す...」でいつでも戻せるぬん。

記録は data/pitalog.db に自動保存されるぬん。)text";

namespace {

void _replace(std::string& text, std::string_view slot, std::string_view value) {
    const size_t at = text.find(slot);
    if (at != std::string::npos) text.replace(at, slot.size(), value);
}

}  // namespace

std::string about_text(std::string_view data, std::string_view dataset_page, bool sample) {
    std::string text(ABOUT_TEXT);
    _replace(text, "{source}", sample ? SAMPLE_CREDIT : DATASET_CREDIT);
    // the page before the folder: a folder path could itself hold "{dataset}"
    _replace(text, "{dataset}",
             dataset_page.empty() ? "（settings.json の dataset_url に書いたアドレスぬん）" : dataset_page);
    _replace(text, "{data}", data);
    return text;
}

}  // namespace pitamaru::ui
