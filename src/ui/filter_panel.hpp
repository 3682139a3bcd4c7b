// The search box and the しぼりこむ section of the main window's panel: prefecture, operator,
// line, taken state, kind and attribute, and whether the map dims what the filter leaves out.
#pragma once
#include <QWidget>

#include "store/store.hpp"
#include "ui/station_filter.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pitamaru::ui {

class FilterPanel : public QWidget {
    Q_OBJECT

public:
    explicit FilterPanel(const store::Store& store, QWidget* parent = nullptr);

    FilterState state() const;
    // What the line labels of `state().line` stand for.
    const LineChoices& line_choices() const { return line_choices_; }
    bool dims_others() const;

    // With `select_text`, the text is selected to be typed over.
    void focus_search(bool select_text = false);
    // As a choice in the prefecture list does; false when the prefecture is not offered.
    bool narrow_to_pref(const QString& pref);
    // As choices of the prefecture, the operator and the line in their lists do.
    void narrow_to_line(const QString& pref, const QString& op, const QString& line);
    // The station table changed: every operator is offered again, whichever prefecture is
    // chosen, and a choice no longer offered falls back to ALL. Says nothing: the caller refreshes.
    void table_changed();

signals:
    // Any choice changed; `fit` asks the map to show every station that passes.
    void filter_changed(const pitamaru::ui::FilterState& filter, bool fit);
    void jump_asked();  // Enter in the search box: to the first station that passes
    void list_asked();  // Down in the search box: on into the station list
    void dim_changed(bool dim);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _build_search();
    QWidget* _build_choices();
    QLayout* _build_kind_row();
    void _changed(bool fit = false);
    void _on_search_key(int key);
    void _clear_search();
    void _on_pref_change();
    void _on_operator_change();
    void _offer_operators(std::string_view pref);
    void _rebuild_line_choices();

    const store::Store& store_;
    LineChoices line_choices_;
    QLineEdit* search_ = nullptr;
    QComboBox* pref_ = nullptr;
    QComboBox* op_ = nullptr;
    QComboBox* line_ = nullptr;
    QComboBox* attr_ = nullptr;
    QButtonGroup* status_filter_ = nullptr;  // ids: 0 "all", 1 "no", 2 "yes"
    QCheckBox* show_active_ = nullptr;
    QCheckBox* show_closed_ = nullptr;
    QCheckBox* dim_ = nullptr;
};

}  // namespace pitamaru::ui
